#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelmar {

// The application's line icons, one SVG drawing per symbol name in the resources
// folder ("icons/<symbol name>.svg"), drawn in one colour and tinted when rendered.
namespace ClipboardIcon {

// The drawing of a symbol name; nothing for an unknown name or one that is not a plain
// symbol name (lower-case letters, digits and dots).
std::optional<QString> path(const QString& symbolName);

// The symbol names that have a drawing, sorted.
QStringList availableNames();

// The icon drawn in the colour at a size in device-independent pixels; a transparent
// image for an unknown name.
QImage image(const QString& symbolName, const QColor& color, const QSize& size, qreal devicePixelRatio = 1.0);
QPixmap pixmap(const QString& symbolName, const QColor& color, int size, qreal devicePixelRatio = 1.0);
// An icon for buttons and menus in one colour, with its disabled form faded.
QIcon icon(const QString& symbolName, const QColor& color);

} // namespace ClipboardIcon

} // namespace kelmar
