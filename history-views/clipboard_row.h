#pragma once

#include "history/clipboard_record.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QTimer;
class QToolButton;

namespace kelmar {

class ClipboardModel;

// One history item in the history window's list: source, preview, badges, age and,
// for the first nine items, its Ctrl+number. A click copies the item back (and selects
// it); hovering shows copy, pin and delete; the context menu offers the same.
class ClipboardRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int copiedFeedbackMs = 1200;

    ClipboardRow(ClipboardModel& model, const ClipboardRecord& item, bool isSelected,
                 std::optional<int> shortcutIndex, std::function<void()> onSelect, QWidget* parent = nullptr);

    const ClipboardRecord& item() const { return item_; }
    bool isSelected() const { return isSelected_; }
    std::optional<int> shortcutIndex() const { return shortcutIndex_; }
    bool isCopied() const { return copied_; }
    // The source text: the application, else the translated kind title.
    QString sourceText() const;
    // Untranslated, for accessibility: "<source or English kind title>: <preview>".
    QString accessibleLabel() const;

    // A list keeps the row of an item for as long as the item shows: a changed record
    // (pinned, copied back) is shown again in the same row, which keeps its copy
    // feedback; the selection and shortcut number move with the list.
    void setItem(const ClipboardRecord& item);
    void setPresentation(bool isSelected, std::optional<int> shortcutIndex);

    void copy();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildContent();
    void showActionIcons();
    void updateActions();

    ClipboardModel& model_;
    ClipboardRecord item_;
    bool isSelected_ = false;
    std::optional<int> shortcutIndex_;
    std::function<void()> onSelect_;
    bool hovering_ = false;
    bool copied_ = false;
    QTimer* feedback_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* actions_ = nullptr;
    QLabel* copiedLabel_ = nullptr;
    QToolButton* copyButton_ = nullptr;
    QToolButton* pinButton_ = nullptr;
    QToolButton* deleteButton_ = nullptr;
};

} // namespace kelmar
