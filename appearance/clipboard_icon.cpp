#include "appearance/clipboard_icon.h"

#include "platform/resource_locator.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <memory>

namespace kelmar::ClipboardIcon {
namespace {

// The first resources folder that has icons.
QString iconsFolder()
{
    return resourcePath(QStringLiteral("icons")).value_or(QString());
}

bool isSymbolName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9]+(\\.[a-z0-9]+)*$"));
    return pattern.match(name).hasMatch();
}

// Parsed drawings, kept for the life of the process (they are small).
QSvgRenderer* renderer(const QString& symbolName)
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    if (const auto found = cache.constFind(symbolName); found != cache.constEnd())
        return found->get();
    const auto file = path(symbolName);
    auto loaded = file ? std::make_shared<QSvgRenderer>(*file) : nullptr;
    if (loaded && !loaded->isValid())
        loaded.reset();
    cache.insert(symbolName, loaded);
    return loaded.get();
}

} // namespace

std::optional<QString> path(const QString& symbolName)
{
    if (!isSymbolName(symbolName))
        return std::nullopt;
    const auto file = resourcePath(QStringLiteral("icons/") + symbolName + QStringLiteral(".svg"));
    if (!file || !QFileInfo(*file).isFile())
        return std::nullopt;
    return file;
}

QStringList availableNames()
{
    QStringList names;
    const QString location = iconsFolder();
    if (location.isEmpty())
        return names;
    const QDir folder(location);
    for (const QString& file : folder.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name)) {
        const QString name = file.chopped(4);
        if (isSymbolName(name))
            names.append(name);
    }
    return names;
}

QImage image(const QString& symbolName, const QColor& color, const QSize& size, qreal devicePixelRatio)
{
    const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
    QImage result(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    result.setDevicePixelRatio(devicePixelRatio);
    QSvgRenderer* drawing = renderer(symbolName);
    if (!drawing || size.isEmpty())
        return result;
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    drawing->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    // Keep the drawing's coverage, take the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), color);
    return result;
}

QPixmap pixmap(const QString& symbolName, const QColor& color, int size, qreal devicePixelRatio)
{
    return QPixmap::fromImage(image(symbolName, color, QSize(size, size), devicePixelRatio));
}

QIcon icon(const QString& symbolName, const QColor& color)
{
    QIcon result;
    QColor faded = color;
    faded.setAlphaF(color.alphaF() * 0.4f);
    for (const int size : {12, 16, 20, 24, 32, 48}) {
        result.addPixmap(pixmap(symbolName, color, size), QIcon::Normal);
        result.addPixmap(pixmap(symbolName, faded, size), QIcon::Disabled);
    }
    return result;
}

} // namespace kelmar::ClipboardIcon
