#pragma once

#include "history/clipboard_record.h"

#include <QWidget>

class QLabel;
class QMenu;
class QToolButton;

namespace kelmar {

class ClipboardCopyPill;
class ClipboardModel;

// One row of the tray panel's history list: the item's thumbnail or source icon, its
// preview (two lines at most) over a line of badges, source and age, the copied pill, the
// actions menu and the pin button. It only reports what the user does; the list acts.
class ClipboardMenuHistoryRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 62;

    ClipboardMenuHistoryRow(ClipboardModel& model, const ClipboardRecord& record, const QString& ageText,
                            QWidget* parent = nullptr);

    const ClipboardRecord& record() const { return record_; }
    void setHovered(bool hovered);
    bool isHovered() const { return hovered_; }
    void setCopied(bool copied);
    bool isCopied() const;

    // The area that takes clicks (icon, preview and meta line, blank space included).
    QWidget* leadingArea() const { return leading_; }
    QToolButton* pinButton() const { return pin_; }
    QMenu* actionsMenu() const { return menu_; }
    QString previewText() const;

    // "Single-click" under "clipboard.dockCopyActivation" selects single-click copying;
    // anything else (or nothing) double-click.
    static bool singleClickCopies();

Q_SIGNALS:
    void clicked();
    void doubleClicked();
    void hoverChanged(bool inside);
    void previewRequested();
    void copyRequested();
    void copyAsPlainTextRequested();
    void editRequested();
    void pinToggleRequested();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ClipboardRecord record_;
    QWidget* leading_ = nullptr;
    QLabel* preview_ = nullptr;
    ClipboardCopyPill* pill_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QMenu* menu_ = nullptr;
    QToolButton* pin_ = nullptr;
    bool hovered_ = false;
};

} // namespace kelmar
