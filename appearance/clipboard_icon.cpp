#include "appearance/clipboard_icon.h"

#include "platform/ascii_characters.h"
#include "platform/resource_locator.h"

#include <QCache>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>
#include <QThread>

#include <algorithm>
#include <memory>

namespace kelmar::ClipboardIcon {
namespace {

// The first resources folder that has icons.
QString iconsFolder()
{
    return resourcePath(QStringLiteral("icons")).value_or(QString());
}

// Lower-case letters and digits in parts joined by single dots.
bool isSymbolName(const QString& name)
{
    const QStringList parts = name.split(QLatin1Char('.'));
    return std::all_of(parts.begin(), parts.end(), [](const QString& part) {
        return !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) {
            return isAsciiLowerLetter(c) || isAsciiDigit(c);
        });
    });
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

// Icons already drawn, by symbol, colour, size and pixel ratio: a list of rows asks for
// the same few icons over and over. Bounded by the memory the pixels take.
constexpr qsizetype drawnIconsCostLimit = 4 * 1024 * 1024; // bytes

QString drawnIconKey(const QString& symbolName, const QColor& color, int size, qreal devicePixelRatio)
{
    const QRgba64 rgba = color.rgba64();
    return symbolName + QLatin1Char('|') + QString::number(quint64(rgba), 16) + QLatin1Char('|')
        + QString::number(size) + QLatin1Char('|') + QString::number(devicePixelRatio, 'g', 17);
}

QCache<QString, QPixmap>* drawnIconsStore = nullptr;

void forgetDrawnIcons()
{
    delete drawnIconsStore;
    drawnIconsStore = nullptr;
}

// Only the GUI thread draws from and fills the store; QPixmap belongs to it anyway. The
// pixmaps go with the application object, not after it.
QCache<QString, QPixmap>* drawnIcons()
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return nullptr;
    if (!drawnIconsStore) {
        drawnIconsStore = new QCache<QString, QPixmap>(drawnIconsCostLimit);
        qAddPostRoutine(forgetDrawnIcons);
    }
    return drawnIconsStore;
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
    painter.end();
    // An image keeps the paint engine it was drawn with (tens of kilobytes of rasterizer
    // and stroker buffers) for as long as it lives; the icons drawn are kept, a copy of
    // the pixels is all they need.
    return result.copy();
}

QPixmap pixmap(const QString& symbolName, const QColor& color, int size, qreal devicePixelRatio)
{
    QCache<QString, QPixmap>* cache = drawnIcons();
    if (!cache)
        return QPixmap::fromImage(image(symbolName, color, QSize(size, size), devicePixelRatio));
    const QString key = drawnIconKey(symbolName, color, size, devicePixelRatio);
    if (const QPixmap* drawn = cache->object(key))
        return *drawn;
    const QPixmap drawn = QPixmap::fromImage(image(symbolName, color, QSize(size, size), devicePixelRatio));
    const qsizetype cost = qsizetype(drawn.width()) * drawn.height() * 4;
    if (cost <= drawnIconsCostLimit)
        cache->insert(key, new QPixmap(drawn), cost);
    return drawn;
}

namespace {

// Draws the symbol at the size it is asked for, when it is asked for: a button shows one
// or two sizes of its icon, so drawing every size up front would mostly keep pixels
// nobody looks at. Drawn pixmaps go through the shared cache above.
class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(const QString& symbolName, const QColor& color) : symbolName_(symbolName), color_(color)
    {
        faded_ = color;
        faded_.setAlphaF(color.alphaF() * 0.4f);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return QSize(side, side);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels; the pixmap is drawn at exactly that many.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal) override
    {
        const int side = std::min(size.width(), size.height());
        if (side <= 0)
            return QPixmap();
        return ClipboardIcon::pixmap(symbolName_, mode == QIcon::Disabled ? faded_ : color_, side);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const int side = std::min(rect.width(), rect.height());
        QPixmap drawn = scaledPixmap(QSize(side, side) * ratio, mode, state, ratio);
        if (drawn.isNull())
            return;
        drawn.setDevicePixelRatio(ratio);
        const QRect target(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
        painter->drawPixmap(target, drawn);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(12, 12), QSize(16, 16), QSize(20, 20), QSize(24, 24), QSize(32, 32), QSize(48, 48)};
    }

    QString key() const override { return QStringLiteral("kelmar-symbol"); }
    QIconEngine* clone() const override { return new SymbolIconEngine(*this); }

private:
    QString symbolName_;
    QColor color_;
    QColor faded_;
};

} // namespace

QIcon icon(const QString& symbolName, const QColor& color)
{
    return QIcon(new SymbolIconEngine(symbolName, color));
}

} // namespace kelmar::ClipboardIcon
