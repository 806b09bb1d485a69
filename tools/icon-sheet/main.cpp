// Renders a contact sheet of the icons: each icon large and small, on a light and a
// dark ground, with its symbol name.
// Usage: kelmar-icon-sheet [--only name,name,...] [--size pixels] [output.png]
#include "appearance/clipboard_icon.h"

#include <QApplication>
#include <QFont>
#include <QPainter>

#include <cstdio>

int main(int argc, char** argv)
{
    // The offscreen platform is used unless the caller chose one, so the tool runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QString output = QStringLiteral("icon-sheet.png");
    QStringList names = kelmar::ClipboardIcon::availableNames();
    int large = 40;
    const QStringList arguments = application.arguments().mid(1);
    for (int index = 0; index < arguments.size(); ++index) {
        const QString& argument = arguments.at(index);
        // --only replaces the whole list, and empty names are skipped. A flag given without its
        // value falls to the branch below and prints the usage.
        if (argument == u"--only" && index + 1 < arguments.size()) {
            names = arguments.at(++index).split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else if (argument == u"--size" && index + 1 < arguments.size()) {
            // A size that is not a number reads as 0 and is clamped to 16.
            large = qBound(16, arguments.at(++index).toInt(), 256);
        } else if (argument.startsWith(u"--")) {
            std::fprintf(stderr, "Usage: kelmar-icon-sheet [--only name,name,...] [--size pixels] [output.png]\n");
            return 2;
        } else {
            // Any other argument is the output path; the last one given wins.
            output = argument;
        }
    }
    for (const QString& name : names) {
        // Every name is checked before anything is drawn, so an unknown name exits with 1 and
        // writes no sheet.
        if (!kelmar::ClipboardIcon::path(name)) {
            std::fprintf(stderr, "There is no icon named %s.\n", qPrintable(name));
            return 1;
        }
    }

    constexpr int columns = 6;
    // A cell holds the large and small icons on white plus a dark panel; with large at 40, a cell
    // is 210 by 96.
    const int cellWidth = 2 * large + 130;
    const int cellHeight = large + 56;
    // Rows are rounded up, so 13 names make 3 rows.
    const int rows = (static_cast<int>(names.size()) + columns - 1) / columns;
    constexpr qreal scale = 2.0;

    QImage sheet(QSize(columns * cellWidth, rows * cellHeight) * scale, QImage::Format_ARGB32_Premultiplied);
    // The image has twice the logical size; the device pixel ratio lets all drawing below use
    // logical coordinates.
    sheet.setDevicePixelRatio(scale);
    sheet.fill(QColor(0xF4, 0xF4, 0xF6));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    painter.setFont(font);

    const QColor ink(0x1D, 0x1D, 0x1F);
    const QColor darkGround(0x1C, 0x1C, 0x1C);
    const QColor lightInk(0xF5, 0xF5, 0xF7);
    const QColor accent(0x10, 0xB9, 0x81);
    for (int index = 0; index < names.size(); ++index) {
        const QString& name = names.at(index);
        const int x = (index % columns) * cellWidth;
        const int y = (index / columns) * cellHeight;
        const QRect cell(x + 4, y + 4, cellWidth - 8, cellHeight - 8);
        painter.setPen(QColor(0xD8, 0xD8, 0xDC));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(cell, 8, 8);
        // The dark panel sits at the cell's right end, sized to the large icon plus margins.
        const QRect dark(cell.right() - large - 44, cell.top() + 6, large + 38, large + 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(darkGround);
        painter.drawRoundedRect(dark, 6, 6);

        // The vertical centre of the large icon; the small icons are centred on it by subtracting
        // half their size (8 for 16, 6 for 12).
        const int middle = cell.top() + 10 + large / 2;
        painter.drawPixmap(cell.left() + 10, cell.top() + 10, kelmar::ClipboardIcon::pixmap(name, ink, large, scale));
        painter.drawPixmap(cell.left() + large + 20, middle - 8, kelmar::ClipboardIcon::pixmap(name, ink, 16, scale));
        painter.drawPixmap(cell.left() + large + 44, middle - 6, kelmar::ClipboardIcon::pixmap(name, accent, 12, scale));
        painter.drawPixmap(dark.left() + 8, dark.top() + 8, kelmar::ClipboardIcon::pixmap(name, lightInk, large, scale));
        painter.drawPixmap(dark.left() + large + 14, middle - 8, kelmar::ClipboardIcon::pixmap(name, lightInk, 16, scale));

        painter.setPen(ink);
        // The name fills a 22-pixel strip at the cell's bottom and wraps anywhere, since names
        // need not have spaces.
        painter.drawText(QRect(cell.left() + 8, cell.bottom() - 26, cell.width() - 12, 22),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWrapAnywhere, name);
    }
    // The painter is ended before saving, so the image is no longer being painted.
    painter.end();
    if (!sheet.save(output)) {
        std::fprintf(stderr, "Could not write %s.\n", qPrintable(output));
        return 1;
    }
    std::printf("%lld icons written to %s\n", static_cast<long long>(names.size()), qPrintable(output));
    return 0;
}
