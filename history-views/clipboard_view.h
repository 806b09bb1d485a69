#pragma once

#include "history-views/clipboard_pro_filter.h"
#include "history/clipboard_record.h"

#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QTimer;
class QToolButton;

namespace kelmar {

class ClipboardAmbientGlow;
class ClipboardAnimation;
class ClipboardModel;
class ClipboardDetailPreview;
class ClipboardFilterChipBar;
class ClipboardHistoryListModel;
class ClipboardHistoryListView;
class ClipboardHistoryRowClock;
class ClipboardHistoryRowDelegate;
class ClipboardThumbnailCache;

// The full history window's content: the search bar (Ctrl+F), the filter chips, the
// PINNED and RECENT sections with their counts, the rows (Ctrl+1 … Ctrl+9 select and
// copy the first nine; Up and Down move the selection, from the search field too), the
// detail pane, and a footer with the account button, the
// item count and the model's status line. The list is a model over the store's search
// result narrowed by the chip, painted row by row by a delegate.
class ClipboardView final : public QWidget {
    Q_OBJECT

public:
    // Builds the footer's account button; set once by the account subsystem. Without
    // one the footer shows no account button.
    using AccountFooterFactory = std::function<QWidget*(QWidget* parent)>;
    static void setAccountFooterFactory(AccountFooterFactory factory);

    static constexpr int copiedFeedbackMs = 1200;

    explicit ClipboardView(ClipboardModel& model, QWidget* parent = nullptr);
    ~ClipboardView() override;

    ClipboardProFilter filter() const;
    void setFilter(ClipboardProFilter filter);

    // Derived lists.
    std::vector<ClipboardRecord> visibleItems() const;
    std::optional<ClipboardRecord> selectedItem() const;
    std::optional<QUuid> selectedID() const;

    // A row's copy back: selects the record, writes it to the clipboard and shows
    // "Copied ✓" in its row for a moment.
    void copy(const QUuid& id);

    // Ctrl+number: selects and copies the record with that number; nothing without one.
    void activateShortcut(int number);
    // Opens the "Clear All…" confirmation (nothing while the history is empty).
    void confirmClear();


    // Parts, for the window and its tests.
    QLineEdit* searchField() const { return search_; }
    ClipboardDetailPreview* detailPreview() const { return detail_; }
    ClipboardFilterChipBar* chipBar() const { return chipBar_; }
    QMessageBox* clearConfirmation() const { return confirmation_; }
    QAction* clearAllAction() const { return clearAll_; }
    int pinnedCount() const;
    int recentCount() const;
    QString footerCountText() const;
    QString footerStatusText() const;
    QString emptyTitle() const;
    QString emptyText() const;
    QString emptySymbol() const;

    // The record rows the list holds so far, in list order, as they are drawn.
    struct Row {
        ClipboardRecord item;
        bool isSelected = false;
        std::optional<int> shortcutIndex;
        bool isCopied = false;
    };
    QList<Row> rows() const;
    ClipboardHistoryListModel* listModel() const { return list_; }
    ClipboardHistoryListView* listView() const { return listView_; }
    ClipboardHistoryRowClock* rowClock() const { return rowClock_; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Up and Down that the focused control leaves unused (the search field) move through
    // the list.
    void keyPressEvent(QKeyEvent* event) override;
    // A window opening on the history puts the keyboard in the search field.
    void showEvent(QShowEvent* event) override;
    // A click on a row brings the keyboard to the list unless it is in the search field,
    // where typing goes on (Up and Down move the list from there too).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Up or Down (`key`) that no control used: the list takes the keyboard and its
    // selection moves one row from the selected one, or lands on the first row when
    // nothing is selected. False when the list shows no rows or moves itself.
    bool stepThroughList(Qt::Key key);
    // Reads every text again in the interface language (after a language change).
    void retranslate();
    void listChanged();
    void updateEmptyState();
    // No copy in the history and no search: the empty list is no empty result.
    bool nothingCopiedYet() const;
    // Changes the rows as `change` does, their picture moving from before to after (and
    // the pins of rows whose pin changed bouncing).
    void changeRows(const std::function<void()>& change);
    // Shows "Copied ✓" in the record's row (none: in no row).
    void showCopied(const std::optional<QUuid>& id);
    QWidget* sectionHeader(const QString& title, int count, const QString& symbol, bool gold);
    void updateSectionHeader(QWidget* header, const QString& title, int count);
    void updateFooter();
    void followAccent();
    std::optional<ClipboardRecord> recordOf(const QUuid& id) const;

    ClipboardModel& model_;

    QLineEdit* search_ = nullptr;
    QToolButton* focusSearch_ = nullptr;
    ClipboardAmbientGlow* glow_ = nullptr;
    ClipboardFilterChipBar* chipBar_ = nullptr;
    QWidget* sidebar_ = nullptr;
    ClipboardThumbnailCache* thumbnails_ = nullptr;
    ClipboardHistoryListModel* list_ = nullptr;
    ClipboardHistoryRowDelegate* delegate_ = nullptr;
    ClipboardHistoryRowClock* rowClock_ = nullptr;
    ClipboardHistoryListView* listView_ = nullptr;
    QWidget* empty_ = nullptr;
    ClipboardAnimation* emptyFade_ = nullptr;
    QLabel* emptyIcon_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyText_ = nullptr;
    ClipboardDetailPreview* detail_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* status_ = nullptr;
    QAction* clearAll_ = nullptr;
    QMessageBox* confirmation_ = nullptr;
    QTimer* copiedFeedback_ = nullptr;
    QWidget* pinnedHeader_ = nullptr;
    QWidget* recentHeader_ = nullptr;
    // The selected record as last shown, and whether its next change glides.
    std::optional<QUuid> shownSelection_;
    bool selectionAnimates_ = true;
};

} // namespace kelmar
