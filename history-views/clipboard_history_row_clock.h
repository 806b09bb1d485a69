#pragma once

#include "history-views/clipboard_history_row_motion.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QUuid>

class QListView;

namespace kelmar {

class ClipboardHistoryListModel;
class ClipboardRowAgeClock;

// What time does to the history window's rows while they are on screen:
//   - the ages in their meta lines ("now", "2 minutes ago") are drawn again when the
//     youngest change among the rows shown is due (ClipboardRowAgeClock);
//   - a row whose item is less than a second old when it comes on screen flashes once:
//     an accent fill of opacity 0.1 that fades out over 0.7 s (not with reduce motion),
//     moved by the rows' motion.
// Nothing runs while the list is hidden.
class ClipboardHistoryRowClock final : public QObject {
    Q_OBJECT

public:
    static constexpr double flashOpacity = ClipboardHistoryRowMotion::flashOpacity;
    static constexpr double freshSeconds = 1.0;

    ClipboardHistoryRowClock(QListView& view, ClipboardHistoryListModel& model, ClipboardHistoryRowMotion& motion,
                             QObject* parent = nullptr);

    // The flash's opacity over the record's row now; 0 when it does not flash.
    double flashOpacityOf(const QUuid& id) const;
    // While the age timer waits: when it fires, from now.
    std::optional<int> millisecondsToNextAgeChange() const;
    bool isFlashing() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Looks at the rows on screen: starts the flashes of new ones.
    void lookAtShownRows();
    void scheduleLook();

    QListView& view_;
    ClipboardHistoryListModel& model_;
    ClipboardHistoryRowMotion& motion_;
    ClipboardRowAgeClock* ages_ = nullptr;
    bool lookQueued_ = false;
    // The records whose rows were on screen at the last look.
    QSet<QUuid> shown_;
};

} // namespace kelmar
