#pragma once

#include "history-views/clipboard_menu_history_host.h"
#include "history-views/clipboard_menu_history_list_model.h"
#include "history-views/clipboard_menu_history_row_delegate.h"
#include "history/clipboard_record.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

namespace kelmar {

class ClipboardAppearanceModifier;
class ClipboardMenuHistoryListView;
class ClipboardMonitoringDot;
class ClipboardThumbnailCache;
class ClipboardPreviewBackgroundSettings;
class ClipboardRowAgeClock;

// The content of the tray panel: header with the item count and the backdrop button, the
// search field, the pinned and recent rows (a list model painted by a delegate, fetched
// as it scrolls), the monitoring state, and Open Full History, Pause/Resume and Quit.
// Rows copy on a click or double click, preview on a resting pointer, and offer pin,
// delete and edit. Shown, it puts the keyboard in its search field; Down goes on into the
// list, Up from its first row back to the field.
class ClipboardMenuHistoryView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int contentWidth = 386;
    static constexpr int viewWidth = 416;
    static constexpr int singleClickPreviewMilliseconds = 340;
    static constexpr int hoverPreviewMilliseconds = 1000;
    static constexpr int copiedMarkMilliseconds = 1200;

    explicit ClipboardMenuHistoryView(const ClipboardMenuHistoryViewContract& contract, QWidget* parent = nullptr);
    ~ClipboardMenuHistoryView() override;

    // The factory the shell hosts the view through.
    static QWidget* make(const ClipboardMenuHistoryViewContract& contract);

    // What the list holds so far, in order: section titles and records.
    using Entry = ClipboardMenuHistoryListModel::Entry;
    const std::vector<Entry>& entries() const { return list_->entries(); }
    const ClipboardRecordList& pinnedItems() const { return list_->pinnedItems(); }
    const ClipboardRecordList& recentItems() const { return list_->recentItems(); }

    // The list and where the parts of a record's row are in its viewport (empty while
    // the row is not fetched).
    using Part = ClipboardMenuHistoryRowDelegate::Part;
    ClipboardMenuHistoryListModel* listModel() const { return list_; }
    ClipboardMenuHistoryListView* listView() const { return listView_; }
    QRect partRect(const QUuid& id, Part part) const;
    // The actions menu of a row ("Preview", "Copy", …, "Delete"); it deletes itself
    // once closed.
    QMenu* actionsMenu(const ClipboardRecord& record);
    QLineEdit* searchField() const { return search_; }
    // What keeps the rows' ages true while the panel is open.
    ClipboardRowAgeClock* ageClock() const { return ageClock_; }
    // "Allow iPhone Photos…", shown until the history has access to the phone-photo folder.
    QPushButton* photoAccessButton() const { return photoAccess_; }
    QPushButton* pauseResumeButton() const { return pauseResume_; }
    QString statusText() const;
    QString countText() const;
    // The empty state's title, or nothing while rows are shown.
    std::optional<QString> emptyStateTitle() const;
    // The empty state's explanation (a locked store's reason), or nothing while rows are shown.
    std::optional<QString> emptyStateText() const;
    std::optional<QUuid> copiedID() const { return copiedID_; }
    // Why the last copy made from the panel was refused (the status's text), while the
    // status line shows it in place of the monitoring state.
    std::optional<QString> copyRefusal() const { return copyRefusal_; }
    bool showingBackgroundSettings() const { return showingBackgroundSettings_; }
    void setShowingBackgroundSettings(bool showing);

    // Row actions (also reached through the rows).
    void copy(const ClipboardRecord& record);
    void copyAsPlainText(const ClipboardRecord& record);
    void edit(const ClipboardRecord& record);
    bool hasPendingPreview(const QUuid& id) const;

    // How the quit button ends the application; by default the complete quit of the shell.
    void setQuitAction(std::function<void()> quit) { quit_ = std::move(quit); }

    // Kept between the panel's openings (ClipboardMenuHistoryHost): whether the view can
    // open again with that list height (the interface language has not changed since it
    // was built); bringing it up to date before an opening; putting it to rest after a
    // closing. At rest the view shows its fresh state, keeps no pictures and runs no
    // timer; it takes a copy in as rows and leaves other changes of the history to the
    // next opening.
    bool canOpenAgain(int historyHeight) const;
    void panelWillOpen();
    void panelDidClose();
    bool isResting() const { return resting_; }
    // The record the detail panel was last asked to show from this list, while it may
    // still be shown.
    std::optional<QUuid> detailShownID() const { return detailShownID_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void listChanged();
    // Items left the history: the rows' caches let go of them at once, and a closed
    // panel's list too when it has a row of one.
    void itemsLeft(const QList<QUuid>& ids);
    // Lets go of the preview lines and the measured heights and pictures of these rows.
    void forgetRows(const QList<QUuid>& ids);
    void refreshStatus();
    // Shows the photo-access button while access is missing; the list gives up its room.
    void refreshPhotoAccess();
    void refreshBackdrop();
    // The backdrop chooser, made when it is first shown.
    void makeBackgroundSettings();
    // A solid backdrop asks its window for the light or dark scheme that suits it.
    void applyPreferredScheme();
    void searchChanged();
    void rowClicked(const ClipboardRecord& record);
    void rowDoubleClicked(const ClipboardRecord& record);
    void rowHovered(const ClipboardRecord& record, bool inside);
    // Moves the copied pill to the record's row (none: takes it away).
    void showCopied(const std::optional<QUuid>& id);
    // A copy from the panel was refused: the status line says why until the history's
    // status moves on (or the panel closes).
    void showCopyRefusal();
    void showDetail(const ClipboardRecord& record);
    // Closes the detail panel when its record is no longer among the list's (a search
    // filtered it out, or it left the history).
    void hideDetailOfMissingRecord();
    void cancelPendingPreviews();
    // The record of a row the list shows, by its id.
    std::optional<ClipboardRecord> shownRecord(const QUuid& id) const;

    ClipboardMenuHistoryViewContract contract_;
    ClipboardModel& model_;
    ClipboardAppearanceModifier* modifier_ = nullptr;
    QLabel* count_ = nullptr;
    QLineEdit* search_ = nullptr;
    QPushButton* photoAccess_ = nullptr;
    ClipboardThumbnailCache* thumbnails_ = nullptr;
    ClipboardMenuHistoryListModel* list_ = nullptr;
    ClipboardMenuHistoryListView* listView_ = nullptr;
    ClipboardRowAgeClock* ageClock_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptySymbol_ = nullptr;
    QLabel* emptyExplanation_ = nullptr;
    QPushButton* clearSearch_ = nullptr;
    QWidget* settingsArea_ = nullptr;
    ClipboardPreviewBackgroundSettings* settings_ = nullptr;
    ClipboardMonitoringDot* dot_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* pauseResume_ = nullptr;
    bool showingBackgroundSettings_ = false;

    std::optional<QUuid> copiedID_;
    std::optional<QString> copyRefusal_;
    std::optional<QUuid> hoveredID_;
    QTimer* copyTask_ = nullptr;
    QHash<QUuid, QTimer*> hoverTasks_;
    QHash<QUuid, QTimer*> pendingDoubleClickTasks_;
    // The last single-click copy, so that the second click of a double click does not copy again.
    std::optional<std::pair<QUuid, qint64>> lastClickCopy_;
    std::function<void()> quit_;
    std::optional<QUuid> detailShownID_;
    // The interface language the texts were made in.
    QString builtLanguage_;
    // Closed: the history's changes wait for the next opening, which takes copies in as
    // new rows (`copiesWaiting_`) and rebuilds the list for any other change (`listStale_`).
    // Nothing is done per copy meanwhile: a burst of copies costs the closed panel nothing.
    bool resting_ = false;
    bool copiesWaiting_ = false;
    bool listStale_ = false;
    // Items that left the history since the list was last rebuilt: what the rebuild
    // pictures of their rows (to let them fade out) is let go of after it.
    QList<QUuid> removedSinceRebuild_;
};

} // namespace kelmar
