#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRect>
#include <QString>

class QPainter;
class QStyleOptionViewItem;
class QWidget;

namespace kelmar {

// The pieces the backup screen's painted lists share: the faint rounded card (the text
// colour at 4 %, 8-point corners), small push buttons with a title or a symbol, and the
// mirroring of a row's rectangles for right-to-left layouts.
namespace ClipboardBackupCardPainter {

inline constexpr int padding = 10;
inline constexpr int buttonHeight = 24;
inline constexpr int buttonSpacing = 6;

struct Button final {
    QString title;  // shown when not empty
    QString symbol; // shown when the title is empty
    bool enabled = true;
    bool destructive = false;
};

// The width a button takes in a font.
int buttonWidth(const Button& button, const QFont& font);
void paintCard(QPainter& painter, const QRect& card, const QPalette& palette);
void paintButton(QPainter& painter, const QRect& area, const Button& button, const QPalette& palette, const QFont& font,
                 bool hovered);
// A rectangle of a row laid out left to right, placed for the row's direction.
QRect placed(const QRect& logical, const QRect& row, Qt::LayoutDirection direction);

// Caption text colour: the palette's text faded (secondary).
QColor secondaryText(const QPalette& palette);
QColor destructiveColor(const QPalette& palette);

} // namespace ClipboardBackupCardPainter

} // namespace kelmar
