/*
 * Keeps one colour dialog for the whole program in a guarded static pointer and creates it on
 * first request, with an alpha channel and no buttons. dismiss closes that dialog and clears the
 * focus of any marked well that is the focus widget of a top-level window.
 */
#include "appearance/clipboard_color_panel.h"

#include <QApplication>
#include <QColorDialog>
#include <QPointer>
#include <QWidget>

namespace kelmar::ClipboardColorPanel {
namespace {

constexpr char colorWellProperty[] = "kelmarColorWell";

QPointer<QColorDialog>& sharedDialog()
{
    // A QPointer becomes null when the dialog is deleted, so shared() then builds a new one.
    static QPointer<QColorDialog> dialog;
    return dialog;
}

} // namespace

QColorDialog* shared()
{
    auto& dialog = sharedDialog();
    if (!dialog) {
        dialog = new QColorDialog;
        dialog->setOption(QColorDialog::ShowAlphaChannel, true);
        dialog->setOption(QColorDialog::NoButtons, true);
    }
    return dialog;
}

void markAsColorWell(QWidget* well)
{
    if (well)
        well->setProperty(colorWellProperty, true);
}

void dismiss()
{
    if (auto& dialog = sharedDialog())
        dialog->close();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QWidget* focused = window->focusWidget();
        if (focused && focused->property(colorWellProperty).toBool())
            focused->clearFocus();
    }
}

} // namespace kelmar::ClipboardColorPanel
