#include "appearance/clipboard_application_style.h"

#include "appearance/clipboard_icon.h"

#include <QGuiApplication>
#include <QWidget>

namespace kelmar {

QIcon ClipboardApplicationStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                              const QWidget* widget) const
{
    const QPalette palette = widget ? widget->palette() : QGuiApplication::palette();
    switch (standardIcon) {
    case SP_LineEditClearButton:
        return ClipboardIcon::icon(QStringLiteral("xmark.circle.fill"), palette.color(QPalette::PlaceholderText));
    case SP_ToolBarHorizontalExtensionButton:
        return ClipboardIcon::icon(QStringLiteral("chevron.right"), palette.color(QPalette::ButtonText));
    default:
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    }
}

} // namespace kelmar

#include "moc_clipboard_application_style.cpp"
