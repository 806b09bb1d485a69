#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

class QListView;
class QTimer;

namespace kelmar {

// Keeps the ages a list's rows show ("now", "2 minutes ago") true while the list is on
// screen: the rows are drawn again when the youngest change among the rows in sight is
// due, by one single-shot timer set to that moment (a list of rows an hour old wakes once
// a minute at most, not every second). The timer exists only while the list is visible
// and shows rows; hiding it stops the timer, showing it looks again.
class ClipboardRowAgeClock final : public QObject {
    Q_OBJECT

public:
    // The moment a row's age counts from; none for rows without an age (a section title).
    using CreatedAt = std::function<std::optional<QDateTime>(int row)>;
    // The time the rows' ages are drawn against (the history's clock).
    using Now = std::function<QDateTime()>;

    // The longest wait between two looks, so a suspended computer catches up soon.
    static constexpr int longestWaitMilliseconds = 3600 * 1000;

    ClipboardRowAgeClock(QListView& view, CreatedAt createdAt, Now now, QObject* parent = nullptr);

    // While the timer waits: when it fires, from now.
    std::optional<int> millisecondsToNextAgeChange() const;
    // What the timer does when it fires: draws the rows again and waits for the next change.
    void ageChanged();
    // Looks at the rows in sight once the view has laid out what changed.
    void scheduleLook();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void lookAtShownRows();

    QListView& view_;
    CreatedAt createdAt_;
    Now now_;
    QTimer* timer_ = nullptr;
    bool lookQueued_ = false;
};

} // namespace kelmar
