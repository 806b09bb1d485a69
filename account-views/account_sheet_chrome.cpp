/*
 * Helpers shared by the account sheets: a faint horizontal divider, a header band painted in the
 * window colour down to that divider, and a test for the key that closes a sheet. paintHeaderBand
 * reads the divider's y, so it paints the right band only once layout has placed the divider.
 */
#include "account-views/account_sheet_chrome.h"

#include "appearance/clipboard_color_alpha.h"
#include "appearance/clipboard_state_colors.h"

#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace kelmar::AccountSheetChrome {

QFrame* divider(QWidget* sheet)
{
    auto* line = new QFrame(sheet);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette faint = line->palette();
    // The line colour is the sheet's text colour at alpha 0.12, taken from the sheet and not the
    // line, so the line follows the palette of the sheet it sits in.
    setEnabledColor(faint, QPalette::WindowText, withAlpha(sheet->palette().color(QPalette::WindowText), 0.12));
    line->setPalette(faint);
    return line;
}

void paintHeaderBand(QWidget& sheet, const QFrame& divider)
{
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Clipping to the same rounded shape keeps the band's top corners inside the sheet's rounded
    // corners instead of painting square ones over them.
    shape.addRoundedRect(QRectF(sheet.rect()), cornerRadius, cornerRadius);
    painter.setClipPath(shape);
    painter.fillRect(QRect(0, 0, sheet.width(), divider.y()), sheet.palette().color(QPalette::Window));
}

bool isCancelKey(const QKeyEvent& event)
{
    // Any modifier, such as Shift+Escape, makes this false.
    return event.key() == Qt::Key_Escape && event.modifiers() == Qt::NoModifier;
}

} // namespace kelmar::AccountSheetChrome
