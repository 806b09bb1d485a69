#include "appearance/clipboard_themed_symbol.h"

#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_icon.h"
#include "appearance/clipboard_theme_follower.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace kelmar::ClipboardThemedSymbol {
namespace {

// The name Qt gives the action behind a line edit's clear button.
constexpr char clearButtonAction[] = "_q_qlineeditclearaction";
constexpr char clearSymbol[] = "xmark.circle.fill";

// The colour a symbol was last drawn in, on the widget that shows it: one drawn again in
// the same colour is left as it is (a new icon would repaint the button for nothing).
constexpr char drawnColorProperty[] = "kelmarSymbolDrawnIn";

bool drawnIn(QObject& shown, const QString& symbolName, const QColor& color, qreal ratio)
{
    const QString drawn = symbolName + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|')
                          + QString::number(ratio);
    if (shown.property(drawnColorProperty).toString() == drawn)
        return true;
    shown.setProperty(drawnColorProperty, drawn);
    return false;
}

} // namespace

Color role(QPalette::ColorRole role, double opacity)
{
    // The enabled colour: an icon draws its own disabled form from it.
    return [role, opacity](const QWidget& widget) {
        return withOpacity(widget.palette().color(QPalette::Active, role), opacity);
    };
}

void setIcon(QAbstractButton& button, const QString& symbolName, Color color)
{
    button.setProperty(drawnColorProperty, QVariant());
    ClipboardThemeFollower::follow(button, "symbol", [symbolName, color = std::move(color)](QWidget& widget) {
        auto& shown = static_cast<QAbstractButton&>(widget);
        const QColor now = symbolName.isEmpty() ? QColor() : color(shown);
        if (!drawnIn(shown, symbolName, now, 1))
            shown.setIcon(symbolName.isEmpty() ? QIcon() : ClipboardIcon::icon(symbolName, now));
    });
}

void setPixmap(QLabel& label, const QString& symbolName, int size, Color color)
{
    label.setProperty(drawnColorProperty, QVariant());
    ClipboardThemeFollower::follow(label, "symbol", [symbolName, size, color = std::move(color)](QWidget& widget) {
        auto& shown = static_cast<QLabel&>(widget);
        const QColor now = symbolName.isEmpty() ? QColor() : color(shown);
        const qreal ratio = shown.devicePixelRatioF();
        if (!drawnIn(shown, symbolName, now, ratio))
            shown.setPixmap(symbolName.isEmpty() ? QPixmap() : ClipboardIcon::pixmap(symbolName, now, size, ratio));
    });
}

QIcon clearButtonIcon(const QPalette& palette)
{
    return ClipboardIcon::icon(QString::fromLatin1(clearSymbol),
                               palette.color(QPalette::Active, QPalette::PlaceholderText));
}

void followClearButton(QLineEdit& field)
{
    ClipboardThemeFollower::follow(field, "clearButton", [](QWidget& widget) {
        auto* action = widget.findChild<QAction*>(QLatin1String(clearButtonAction), Qt::FindDirectChildrenOnly);
        if (!action)
            return;
        const QColor now = widget.palette().color(QPalette::Active, QPalette::PlaceholderText);
        if (drawnIn(*action, QString::fromLatin1(clearSymbol), now, 1))
            return;
        // A changed action shows its button (Qt's line edit does so), though the button
        // stays hidden while the field is empty: it is left as it was.
        QList<std::pair<QToolButton*, bool>> buttons;
        for (QToolButton* button : widget.findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
            if (button->defaultAction() == action)
                buttons.append({button, button->isVisibleTo(&widget)});
        action->setIcon(clearButtonIcon(widget.palette()));
        for (const auto& [button, visible] : std::as_const(buttons))
            button->setVisible(visible);
    });
}

} // namespace kelmar::ClipboardThemedSymbol
