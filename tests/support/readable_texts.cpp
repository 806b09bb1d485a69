/*
 * Builds a list of things a widget tree draws, each with its colour, its background and the
 * contrast it needs, and checks every entry against that need. shownIn and menusOf gather Shown
 * entries, taking each background from a picture of the window or the open menu. expectAllReadable
 * then rates each entry with contrast, which is built on luminance. showAndPicture brings a
 * surface up and grabs it, either after it settles or after only its pending layout work. Widget
 * areas are mapped into window coordinates before sampling, because the grab covers the whole
 * window.
 */
#include "support/readable_texts.h"

#include "support/dominant_color.h"
#include "support/settled_surface.h"

#include <QAbstractButton>
#include <QLayout>
#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kelmar::testing::readability {

// Each channel in 0..1 is linearised: at or below the 0.03928 knee it is divided by 12.92, above
// it it is offset and raised to 2.4. The channels are then weighted and summed, so white gives 1
// and black gives 0.
double luminance(const QColor& color)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

// The text is first blended over the background by its alpha, so half-transparent black over white
// counts as mid grey. The ratio is (lighter + 0.05) / (darker + 0.05): black on white gives 1.05 /
// 0.05 = 21, and equal colours give 1.
double contrast(QColor text, const QColor& background)
{
    const double alpha = text.alphaF();
    const auto mix = [alpha](double over, double under) { return over * alpha + under * (1 - alpha); };
    text = QColor::fromRgbF(static_cast<float>(mix(text.redF(), background.redF())),
                            static_cast<float>(mix(text.greenF(), background.greenF())),
                            static_cast<float>(mix(text.blueF(), background.blueF())));
    const double a = luminance(text);
    const double b = luminance(background);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Pixels with alpha under 24 count as empty. Any other pixel more than 40 away from the strongest
// one so far, in any channel, marks a picture in several colours and ends the scan at once.
std::optional<QColor> symbolColor(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    std::optional<QColor> strongest;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 24)
                continue;
            if (strongest && (std::abs(pixel.red() - strongest->red()) > 40 || std::abs(pixel.green() - strongest->green()) > 40
                              || std::abs(pixel.blue() - strongest->blue()) > 40))
                return std::nullopt;
            if (!strongest || pixel.alpha() > strongest->alpha())
                strongest = pixel;
        }
    return strongest;
}

// The colour an area mostly shows apart from the drawing itself: pixels near the
// drawing's colour are left out (a large bold title can cover more of its label than
// any one shade of a gradient behind it), and close shades count together.
QColor backgroundBehind(const QImage& shot, const QRect& area, const QColor& drawn)
{
    // Used both to blend a translucent drawing and as the answer when every pixel lies near the
    // drawing.
    const QColor plain = dominantColor(shot, area);
    const double alpha = drawn.alphaF();
    // The drawn colour as it appears over the plain background. Pixels near either this or the raw
    // colour are skipped.
    const QColor shown = QColor::fromRgbF(static_cast<float>(drawn.redF() * alpha + plain.redF() * (1 - alpha)),
                                          static_cast<float>(drawn.greenF() * alpha + plain.greenF() * (1 - alpha)),
                                          static_cast<float>(drawn.blueF() * alpha + plain.blueF() * (1 - alpha)));
    const auto near = [](QRgb pixel, const QColor& color) {
        return std::abs(qRed(pixel) - color.red()) < 40 && std::abs(qGreen(pixel) - color.green()) < 40
               && std::abs(qBlue(pixel) - color.blue()) < 40;
    };
    struct Bucket {
        int count = 0;
        qint64 red = 0, green = 0, blue = 0;
    };
    // Pixels are keyed by the top four bits of each channel: (200,100,50) goes to 12<<8 | 6<<4 | 3
    // = 3171. Each bucket keeps channel sums, so the winner's mean is returned rather than its
    // corner.
    QHash<int, Bucket> buckets;
    // Clipped to the picture, so an area reaching past the window edge never samples outside it.
    const QRect inside = area & shot.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            if (near(pixel, drawn) || near(pixel, shown))
                continue;
            Bucket& bucket = buckets[(qRed(pixel) >> 4) << 8 | (qGreen(pixel) >> 4) << 4 | (qBlue(pixel) >> 4)];
            ++bucket.count;
            bucket.red += qRed(pixel);
            bucket.green += qGreen(pixel);
            bucket.blue += qBlue(pixel);
        }
    const Bucket* best = nullptr;
    for (const Bucket& bucket : std::as_const(buckets))
        if (!best || bucket.count > best->count)
            best = &bucket;
    // Every pixel matched the drawing.
    if (!best)
        return plain;
    return QColor(static_cast<int>(best->red / best->count), static_cast<int>(best->green / best->count),
                  static_cast<int>(best->blue / best->count));
}

std::vector<Shown> shownIn(QWidget& window)
{
    // Contrast ratios required for text and for one-colour symbols.
    constexpr double forText = 4.5;
    constexpr double forSymbols = 3.0;
    const QImage shot = window.grab().toImage();
    std::vector<Shown> shown;
    // Set for each widget before add runs. The lambda reads it by reference, so each entry's
    // background comes from that widget's own visible rectangle.
    QRect area;
    const auto add = [&shown, &shot, &area](QWidget* widget, const QString& what, const QColor& color, const QColor&,
                                            double needed) {
        shown.push_back({QStringLiteral("%1 (%2): %3").arg(QString::fromLatin1(widget->metaObject()->className()),
                                                             widget->objectName(), what),
                         color, backgroundBehind(shot, area, color), needed});
    };
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // Separate windows and hidden, disabled or fully covered widgets are skipped.
        if (widget->isWindow() || !widget->isVisibleTo(&window) || !widget->isEnabled() || widget->visibleRegion().isEmpty())
            continue;
        const QRect seen = widget->visibleRegion().boundingRect();
        // The visible region is in widget coordinates; its corner is mapped into the window
        // because the grab is of the whole window.
        area = QRect(widget->mapTo(&window, seen.topLeft()), seen.size());
        const QColor background;
        const QPalette& palette = widget->palette();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (!label->text().isEmpty() && label->textFormat() != Qt::RichText)
                add(widget, label->text(), palette.color(label->foregroundRole()), background, forText);
            if (const auto symbol = symbolColor(label->pixmap().toImage()))
                add(widget, QStringLiteral("symbol"), *symbol, background, forSymbols);
        } else if (auto* menuBar = qobject_cast<QMenuBar*>(widget)) {
            // Each menu-bar title is rated over the background of the whole bar's visible area.
            for (QAction* action : menuBar->actions())
                add(widget, action->text(), palette.color(QPalette::ButtonText), background, forText);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (!button->text().isEmpty())
                add(widget, button->text(), palette.color(QPalette::ButtonText), background, forText);
            if (!button->icon().isNull())
                if (const auto symbol = symbolColor(button->icon().pixmap(button->iconSize()).toImage()))
                    add(widget, QStringLiteral("symbol of ") + button->text() + button->toolTip(), *symbol, background,
                        forSymbols);
        } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
            // A field shows its placeholder only while empty, so at most one of the two is rated.
            if (field->text().isEmpty() && !field->placeholderText().isEmpty())
                add(widget, QStringLiteral("placeholder ") + field->placeholderText(),
                    palette.color(QPalette::PlaceholderText), background, forText);
            else if (!field->text().isEmpty())
                add(widget, field->text(), palette.color(QPalette::Text), background, forText);
        } else if (auto* edit = qobject_cast<QTextEdit*>(widget)) {
            // Each run of the text in the colour it is drawn in.
            for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next())
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QTextFragment fragment = it.fragment();
                    const QTextCharFormat format = fragment.charFormat();
                    const QColor color = format.hasProperty(QTextFormat::ForegroundBrush)
                                             ? format.foreground().color()
                                             : edit->palette().color(QPalette::Text);
                    add(widget, fragment.text(), color, background, forText);
                }
        }
    }
    return shown;
}

std::vector<Shown> menusOf(QMainWindow& window)
{
    std::vector<Shown> shown;
    // Only menus directly under the bar. Each one is opened, pictured and closed before the next.
    for (QMenu* menu : window.menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
        menu->popup(window.mapToGlobal(QPoint(10, 10)));
        EXPECT_TRUE(waitUntilSettled(*menu)) << "the menu " << menu->title().toStdString() << " did not open";
        const QImage shot = menu->grab().toImage();
        // The menu's own picture gives its background, apart from the window beneath it.
        const QColor background = dominantColor(shot, shot.rect());
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || action->text().isEmpty())
                continue;
            // Each item is listed once per role, so each of these three palette colours must reach
            // 4.5 over the menu's background.
            for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
                shown.push_back({QStringLiteral("menu item ") + action->text(), menu->palette().color(role), background, 4.5});
        }
        menu->close();
    }
    return shown;
}

QImage showAndPicture(QWidget& surface, bool settle, const QString& folder, const QString& name)
{
    surface.show();
    if (settle) {
        EXPECT_TRUE(waitUntilSettled(surface)) << name.toStdString() << " did not settle";
    } else {
        // Three rounds of posted layout requests let a size change climb that many levels of
        // nested layouts. The top layout is then activated directly.
        for (int pass = 0; pass < 3; ++pass)
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (QLayout* layout = surface.layout())
            layout->activate();
    }
    const QImage shot = surface.grab().toImage();
    // With an empty folder the picture is only returned.
    if (!folder.isEmpty())
        shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    return shot;
}

void expectAllReadable(const std::vector<Shown>& shown, const QString& look)
{
    // A failure names the look, the first 80 characters of the item, its colour with alpha as
    // #AARRGGBB, and the background.
    for (const Shown& each : shown)
        EXPECT_GE(contrast(each.color, each.background), each.needed)
            << look.toStdString() << ": " << each.what.left(80).toStdString() << " in "
            << each.color.name(QColor::HexArgb).toStdString() << " over " << each.background.name().toStdString();
}

} // namespace kelmar::testing::readability
