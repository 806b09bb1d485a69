/*
 * Checks that the colour chooser is one shared dialog, and that dismissing it hides the dialog and
 * takes focus away from a widget marked as a colour well. A field that is not marked keeps its
 * focus.
 */
#include "appearance/clipboard_color_panel.h"

#include <QApplication>
#include <QColorDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace kelmar {
namespace {

TEST(ColorPanel, DismissClosesTheSharedChooserAndReleasesColourWells)
{
    QColorDialog* chooser = ClipboardColorPanel::shared();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(ClipboardColorPanel::shared(), chooser);

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* well = new QPushButton(&window);
    column->addWidget(field);
    column->addWidget(well);
    ClipboardColorPanel::markAsColorWell(well);
    window.show();
    // The window has to be shown and active before focusing, or focusWidget would not report the
    // well.
    QApplication::setActiveWindow(&window);
    well->setFocus();
    chooser->show();
    ASSERT_EQ(window.focusWidget(), well);

    ClipboardColorPanel::dismiss();
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_FALSE(well->hasFocus());

    // A field that is no colour well keeps its focus.
    field->setFocus();
    // Dismissing again, with the chooser already hidden, must still leave an unmarked field's
    // focus alone.
    ClipboardColorPanel::dismiss();
    EXPECT_EQ(window.focusWidget(), field);
}

} // namespace
} // namespace kelmar
