#pragma once

#include <QProxyStyle>

namespace kelmar {

// The application's style: the platform's own, except for
// - the few standard icons the history window and the tray panel show (the search field's
//   clear button and the menu bar's overflow button), which are drawn from the
//   application's line icons. The platform's versions are pictures whose loading wakes
//   every image plugin Qt has, with their libraries; the line icons are drawings, sharp at
//   any size;
// - the mouse wheel over a drop-down or a number field: it changes the value only while
//   the field has the keyboard focus, and otherwise scrolls the page around it, so that
//   scrolling through Settings never changes (and saves) a choice the pointer passes;
// - menus, drop-down lists and tooltips, which take the colours of the window they open
//   from (a window of their own would otherwise keep the desktop's);
// - the keyboard focus, shown by the one ring every control draws (2 points of the accent,
//   plain over the surface): around a button, a check box or a switch once the keys moved
//   the focus, and around a text area that has the keys. The platform's own hairline
//   vanishes against several themes' accents;
// - a disabled button's face and a disabled field's frame, faded with their texts (the
//   platform draws them as for enabled ones);
// - Return and Enter, which press a focused button as Space does (ClipboardButtonKeys).
class ClipboardApplicationStyle final : public QProxyStyle {
    Q_OBJECT

public:
    ClipboardApplicationStyle() = default;

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

    using QProxyStyle::polish;
    using QProxyStyle::unpolish;
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    void polish(QApplication* application) override;
    void unpolish(QApplication* application) override;
};

} // namespace kelmar
