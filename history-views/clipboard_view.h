#pragma once

#include "history-views/clipboard_pro_filter.h"
#include "history/clipboard_record.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kelmar {

class ClipboardAmbientGlow;
class ClipboardModel;
class ClipboardDetailPreview;
class ClipboardRow;

// The full history window's content: the search bar (Ctrl+F), the filter chips, the
// PINNED and RECENT sections with their counts, the rows (Ctrl+1 … Ctrl+9 select and
// copy the first nine), the detail pane, and a footer with the account button, the
// item count and the model's status line. Every list is derived from the model anew.
class ClipboardView final : public QWidget {
    Q_OBJECT

public:
    // Builds the footer's account button; set once by the account subsystem. Without
    // one the footer shows no account button.
    using AccountFooterFactory = std::function<QWidget*(QWidget* parent)>;
    static void setAccountFooterFactory(AccountFooterFactory factory);

    explicit ClipboardView(ClipboardModel& model, QWidget* parent = nullptr);

    ClipboardProFilter filter() const { return filter_; }
    void setFilter(ClipboardProFilter filter);

    // Derived lists.
    std::vector<ClipboardRecord> visibleItems() const;
    std::optional<ClipboardRecord> selectedItem() const;
    std::optional<QUuid> selectedID() const { return selectedID_; }

    // Ctrl+number: selects and copies the record with that number; nothing without one.
    void activateShortcut(int number);
    // Opens the "Clear All…" confirmation (nothing while the history is empty).
    void confirmClear();

    // Parts, for the window and its tests.
    QLineEdit* searchField() const { return search_; }
    ClipboardDetailPreview* detailPreview() const { return detail_; }
    QMessageBox* clearConfirmation() const { return confirmation_; }
    QAction* clearAllAction() const { return clearAll_; }
    int pinnedCount() const { return pinnedCount_; }
    int recentCount() const { return recentCount_; }
    QString footerCountText() const;
    QString footerStatusText() const;
    QString emptyTitle() const;
    QString emptySymbol() const;
    QList<ClipboardRow*> rows() const;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void appendRows(int batch);
    void scheduleFill();
    bool hasPending() const { return nextPending_ < pending_.size(); }
    std::optional<ClipboardRecord> selectedIn(const std::vector<ClipboardRecord>& visible) const;
    QWidget* sectionHeader(const QString& title, int count, const QString& symbol, bool gold);
    void updateSectionHeader(QWidget* header, const QString& title, int count);
    void select(const QUuid& id);
    void updateFooter();
    void styleChips();
    void followAccent();

    ClipboardModel& model_;
    ClipboardProFilter filter_ = ClipboardProFilter::all;
    std::optional<QUuid> selectedID_;
    int pinnedCount_ = 0;
    int recentCount_ = 0;

    QLineEdit* search_ = nullptr;
    ClipboardAmbientGlow* glow_ = nullptr;
    QList<QPushButton*> chips_;
    QWidget* sidebar_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptyIcon_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyText_ = nullptr;
    ClipboardDetailPreview* detail_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* status_ = nullptr;
    QAction* clearAll_ = nullptr;
    QMessageBox* confirmation_ = nullptr;
    // Rows are built as the list scrolls: the records still to show, in list order,
    // start at nextPending_; the rows built so far are marked selected by rowsSelectedID_.
    std::vector<std::pair<ClipboardRecord, std::optional<int>>> pending_;
    size_t nextPending_ = 0;
    std::optional<QUuid> rowsSelectedID_;
    bool fillScheduled_ = false;
    // During a rebuild, the previous rows by item: an item still shown keeps its row,
    // put in its new place instead of being built again (typing a search mostly keeps
    // the rows at the top, and a copied row keeps its feedback).
    QHash<QUuid, ClipboardRow*> reusableRows_;
    QWidget* pinnedHeader_ = nullptr;
    QWidget* sectionGap_ = nullptr;
    QWidget* recentHeader_ = nullptr;
    int insertBeforeRecentHeader_ = 0;
};

} // namespace kelmar
