/*
 * Drives ClipboardSettingsSheet and ClipboardSettingsView through a fixture that builds a shown
 * sheet over a fresh ClipboardModel, records each section the sheet reports back and counts its
 * close requests. Tests pick a section by setting the sidebar row to that name's index in
 * ClipboardSettingsPresentation::sections(), so the order of that list ties the sidebar to the
 * table-driven checks. Several tests touch process-wide state: the installed
 * ClipboardSettingsServices, the shared ClipboardColorPanel, the application style and the
 * language stored in UserDefaults. Many of them reset that state before they end, so later tests
 * start from English and a closed panel.
 */
#include "settings/clipboard_settings_sheet.h"
#include "support/drawn_text.h"
#include "support/focused_control_keys.h"
#include "support/qstring_printer.h"

#include "appearance/clipboard_application_style.h"
#include "appearance/clipboard_color_panel.h"
#include "platform/durable_file.h"
#include "history/clipboard_model.h"
#include "platform/user_defaults.h"
#include "settings/clipboard_general_settings.h"
#include "settings/clipboard_settings_presentation.h"
#include "settings/clipboard_settings_services.h"
#include "settings/clipboard_settings_view.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <memory>

namespace kelmar {
namespace {

class SettingsSheetTest : public ::testing::Test {
protected:
    // Each test gets its own model, so sheets built in different tests never share clipboard
    // history.
    void SetUp() override { model = std::make_unique<ClipboardModel>(); }

    // Builds and shows a sheet opened at the given section. Its section callback overwrites
    // shownSection with each choice the sheet reports, and its close callback counts into closes.
    // shownSection is primed with the opening section so that it is meaningful before any switch.
    std::unique_ptr<ClipboardSettingsSheet> makeSheet(const QString& section)
    {
        shownSection = section;
        auto sheet = std::make_unique<ClipboardSettingsSheet>(
            *model, section, [this](const QString& chosen) { shownSection = chosen; }, [this] { ++closes; });
        // The drive-account test expects exactly one load for each call here, and that load comes
        // from this show.
        sheet->show();
        return sheet;
    }

    void choose(ClipboardSettingsSheet& sheet, const QString& section)
    {
        QListWidget* sidebar = sheet.content()->sidebar();
        // Selects by row, not by name. A name missing from sections() gives index -1.
        sidebar->setCurrentRow(static_cast<int>(ClipboardSettingsPresentation::sections().indexOf(section)));
    }

    // The panel is a single shared instance, so whether it is visible carries over from one sheet
    // to the next, and from one test to the next.
    static bool colorPanelOpen() { return ClipboardColorPanel::shared()->isVisible(); }

    std::unique_ptr<ClipboardModel> model;
    // Last section reported through the sheet's callback.
    QString shownSection;
    // Number of times the sheet asked to be closed, through Done or Escape.
    int closes = 0;
};

TEST(SettingsPresentation, SectionsInSidebarOrderWithTheirSymbols)
{
    const std::vector<std::pair<QString, QString>> table{
        {QStringLiteral("General"), QStringLiteral("gearshape")},
        {QStringLiteral("Kelmar Account"), QStringLiteral("person.crop.circle")},
        {QStringLiteral("Clipboard"), QStringLiteral("doc.on.clipboard")},
        {QStringLiteral("Customize"), QStringLiteral("paintpalette")},
        {QStringLiteral("Help & Support"), QStringLiteral("questionmark.circle")},
        {QStringLiteral("Add Tools"), QStringLiteral("square.grid.2x2")},
        {QStringLiteral("Updates"), QStringLiteral("arrow.triangle.2.circlepath")},
        {QStringLiteral("About"), QStringLiteral("info.circle")},
    };
    QStringList names;
    for (const auto& [name, symbol] : table) {
        names.append(name);
        EXPECT_EQ(ClipboardSettingsPresentation::symbol(name), symbol) << name.toStdString();
    }
    // Compares the whole list, so both the sidebar order and the number of sections are checked,
    // not just membership.
    EXPECT_EQ(ClipboardSettingsPresentation::sections(), names);
    // An unknown name falls back to the same symbol that About uses.
    EXPECT_EQ(ClipboardSettingsPresentation::symbol(QStringLiteral("Elsewhere")), QStringLiteral("info.circle"));
}

TEST_F(SettingsSheetTest, EachSectionShowsItsHeadingAndContent)
{
    auto sheet = makeSheet(QStringLiteral("General"));
    EXPECT_EQ(sheet->size(), QSize(740, 540));
    EXPECT_EQ(sheet->objectName(), QStringLiteral("clipboard-settings-sheet"));
    ClipboardSettingsView* view = sheet->content();
    // Opening at General must put the general settings widget in place before any switch.
    EXPECT_NE(qobject_cast<ClipboardGeneralSettings*>(view->content()), nullptr);

    // Name → sidebar symbol → content.
    const std::vector<std::tuple<QString, QString, QString>> table{
        {QStringLiteral("General"), QStringLiteral("gearshape"), QStringLiteral("clipboard-general-settings")},
        {QStringLiteral("Clipboard"), QStringLiteral("doc.on.clipboard"), QStringLiteral("clipboard-clipboard-section")},
        {QStringLiteral("Customize"), QStringLiteral("paintpalette"), QStringLiteral("clipboard-customize-settings")},
        {QStringLiteral("Help & Support"), QStringLiteral("questionmark.circle"), QStringLiteral("clipboard-help-support")},
        {QStringLiteral("Add Tools"), QStringLiteral("square.grid.2x2"), QStringLiteral("clipboard-add-tools")},
        {QStringLiteral("About"), QStringLiteral("info.circle"), QStringLiteral("clipboard-about")},
    };
    // Each row is reached through the sidebar. The heading must follow the name, and the content's
    // object name identifies which widget the section built.
    for (const auto& [name, symbol, content] : table) {
        choose(*sheet, name);
        EXPECT_EQ(ClipboardSettingsPresentation::symbol(name), symbol);
        EXPECT_EQ(view->heading()->text(), name);
        EXPECT_EQ(view->content()->objectName(), content) << name.toStdString();
    }
    choose(*sheet, QStringLiteral("General"));

    // Sections that later parts of the program fill show the overview line, no controls.
    for (const QString& name : {QStringLiteral("Kelmar Account"), QStringLiteral("Updates")}) {
        choose(*sheet, name);
        // Confirms that the switch went through the callback passed to makeSheet, not just into
        // the view.
        EXPECT_EQ(shownSection, name);
        EXPECT_EQ(view->heading()->text(), name);
        EXPECT_EQ(view->content()->objectName(), QStringLiteral("clipboard-settings-overview")) << name.toStdString();
    }
    // An unknown name selects no row and is shown as the heading.
    view->setSection(QStringLiteral("Elsewhere"));
    EXPECT_EQ(view->heading()->text(), QStringLiteral("Elsewhere"));
    EXPECT_TRUE(view->sidebar()->selectedItems().isEmpty());
    EXPECT_EQ(view->content()->objectName(), QStringLiteral("clipboard-settings-overview"));
}

// The Kelmar Account section shows the Drive account as it is when Settings come on screen.
TEST_F(SettingsSheetTest, EachShowingLoadsTheDriveAccount)
{
    int loads = 0;
    ClipboardSettingsServices services;
    // The loader only counts calls. Each showing of a sheet must call it once.
    services.loadDriveIdentity = [&loads] { ++loads; };
    ClipboardSettingsServices::setServices(services);
    {
        auto sheet = makeSheet(QStringLiteral("General"));
        EXPECT_EQ(loads, 1);
        choose(*sheet, QStringLiteral("Kelmar Account"));
        // The streamed text explains the expectation when the check fails.
        EXPECT_EQ(loads, 1) << "a section switch is no new showing";
        // Hiding and showing the same sheet counts as a new showing and loads again.
        sheet->hide();
        sheet->show();
        EXPECT_EQ(loads, 2);
    }
    // The first sheet was destroyed at the end of the block above. A new sheet opened straight at
    // Kelmar Account still loads once, making three.
    auto again = makeSheet(QStringLiteral("Kelmar Account"));
    EXPECT_EQ(loads, 3);
    // The installed loader captures the local loads by reference. Clearing the services keeps
    // later tests from calling into a dead stack frame.
    ClipboardSettingsServices::setServices({});
}

// A wheel turn as the mouse sends it, over the middle of a widget.
void turnWheel(QWidget* widget, int delta)
{
    // Qt measures wheel turns in eighths of a degree, so an angle delta of 120 is one notch. A
    // negative y value turns the wheel downward.
    const QPointF middle = QRectF(widget->rect()).center();
    QWheelEvent wheel(middle, widget->mapToGlobal(middle), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Calling notify directly, rather than sendEvent, keeps the spontaneous flag. sendEvent would
    // clear it, and the event would then not look like one from the window system.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(widget, &wheel);
}

QByteArray savedSettings()
{
    // An unreadable or missing file gives an empty array, so before-and-after comparisons still
    // work when nothing has been saved yet.
    const auto bytes = readWholeFile(UserDefaults::standardFilePath());
    return bytes ? *bytes : QByteArray();
}

QScrollBar* detailScrollBar(ClipboardSettingsView& view)
{
    auto* scroll = view.findChild<QScrollArea*>(QStringLiteral("clipboard-settings-detail"));
    // Null when the detail scroll area is missing. Callers assert on that before using the result.
    return scroll ? scroll->verticalScrollBar() : nullptr;
}

// Settings in a window low enough for every section to scroll.
std::unique_ptr<ClipboardSettingsView> lowSettings(ClipboardModel& model, const QString& section)
{
    // A bare view without the sheet, with a section callback that does nothing.
    auto view = std::make_unique<ClipboardSettingsView>(model, section, [](const QString&) {});
    // At a height of 260 the content is taller than the window, so the detail area gets a vertical
    // scroll range.
    view->resize(740, 260);
    view->show();
    return view;
}

// A focused button of any section takes Return, Enter and Space and passes none of them
// on to the sheet around it.
TEST_F(SettingsSheetTest, AFocusedButtonTakesReturnAndSpaceInEverySection)
{
    // Remembers the platform style by name so it can be put back at the end. setStyle takes
    // ownership of the new style object.
    const QString platformStyle = QApplication::style()->name();
    QApplication::setStyle(new ClipboardApplicationStyle);
    int pressed = 0;
    for (const char* section : {"General", "Clipboard", "Customize", "About"}) {
        auto sheet = makeSheet(QString::fromLatin1(section));
        // Adds up how many controls took the keys in this section.
        pressed += testing::checkKeysGoToTheFocusedControl({QString::fromLatin1(section), sheet.get(), {}, {}});
        // Closes the shared color panel so it does not stay up into the next section.
        ClipboardColorPanel::dismiss();
    }
    // The total over the four sections must reach four.
    EXPECT_GE(pressed, 4);
    QApplication::setStyle(platformStyle);
}

// Scrolling through Settings with the wheel over a drop-down the keyboard is not in
// scrolls the page and leaves the choice (and what is saved) alone; with the focus in
// it, the drop-down takes the wheel.
TEST_F(SettingsSheetTest, TheWheelOverAnUnfocusedDropDownScrollsThePage)
{
    QApplication::setStyle(new ClipboardApplicationStyle);
    for (const QString& section : {QStringLiteral("General"), QStringLiteral("Clipboard")}) {
        SCOPED_TRACE(section.toStdString());
        auto view = lowSettings(*model, section);
        // setFocus only gives a widget real focus in the active window, and the focused-picker
        // check at the end relies on that.
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        QScrollBar* page = detailScrollBar(*view);
        ASSERT_NE(page, nullptr);
        // Layout can settle after the window is shown, so the test waits up to two seconds for the
        // page to get a scroll range.
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->maximum() > 0; }, 2000)) << "the section does not scroll";
        // A snapshot of the saved settings file. A wheel turn that changed a picker's choice would
        // show up as a different file later.
        const QByteArray savedBefore = savedSettings();
        const QList<QComboBox*> pickers = view->content()->findChildren<QComboBox*>();
        int turned = 0;
        for (QComboBox* picker : pickers) {
            // Skips pickers that the current state of the section hides.
            if (!picker->isVisibleTo(view.get()))
                continue;
            ++turned;
            // Scrolls back to the top for each picker, so a page value above zero afterwards comes
            // from this picker's turns.
            page->setValue(0);
            const int chosen = picker->currentIndex();
            // Down, up, down: a net turn of one notch down. The page must end below its top, and a
            // picker that took any of the three turns would show a changed index.
            turnWheel(picker, -120);
            turnWheel(picker, 120);
            turnWheel(picker, -120);
            EXPECT_EQ(picker->currentIndex(), chosen) << picker->objectName().toStdString();
            EXPECT_GT(page->value(), 0) << "the page did not scroll over " << picker->objectName().toStdString();
        }
        EXPECT_GT(turned, 0);
        EXPECT_EQ(savedSettings(), savedBefore) << "a setting changed";

        QComboBox* picker = pickers.constFirst();
        // A tab-focus reason gives the drop-down keyboard focus, as a user tabbing into it would.
        picker->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(picker->hasFocus());
        const int chosen = picker->currentIndex();
        // Turns toward an item that exists. For example, with 3 items and index 1 chosen, 2 < 3 so
        // the wheel turns down to index 2. With index 2 chosen, 3 is not < 3, so it turns up to
        // index 1.
        turnWheel(picker, chosen + 1 < picker->count() ? -120 : 120);
        EXPECT_NE(picker->currentIndex(), chosen) << "the focused drop-down ignored the wheel";
    }
}

TEST_F(SettingsSheetTest, ASectionOpensAtItsTop)
{
    auto view = lowSettings(*model, QStringLiteral("General"));
    QScrollBar* page = detailScrollBar(*view);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->maximum() > 0; }, 2000));
    // Scrolls to the bottom so the check can tell whether switching sections resets the page to
    // the top.
    page->setValue(page->maximum());
    for (const QString& section : {QStringLiteral("Clipboard"), QStringLiteral("General")}) {
        view->sidebar()->setCurrentRow(static_cast<int>(ClipboardSettingsPresentation::sections().indexOf(section)));
        // Lets the reset, which may be queued, take effect before the value is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(page->value(), 0) << section.toStdString();
        // Scrolls back to the bottom before the next switch, so switching back to General is also
        // checked.
        page->setValue(page->maximum());
    }
}

TEST_F(SettingsSheetTest, DoneAndEscapeCloseTheColorPanelAndTheSheet)
{
    auto sheet = makeSheet(QStringLiteral("Customize"));
    ClipboardColorPanel::shared()->show();
    // Done must call the close callback once and close the shared panel.
    sheet->doneButton()->click();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(colorPanelOpen());

    ClipboardColorPanel::shared()->show();
    // Gives the sheet focus so the Escape key is delivered to it.
    sheet->setFocus();
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_EQ(closes, 2);
    EXPECT_FALSE(colorPanelOpen());

    // The sheet going away for any reason closes the panel too.
    ClipboardColorPanel::shared()->show();
    // Destroying the sheet, without Done or Escape, must also close the panel.
    sheet.reset();
    EXPECT_FALSE(colorPanelOpen());
}

TEST_F(SettingsSheetTest, LeavingCustomizeClosesTheColorPanelButOtherSwitchesDoNot)
{
    auto sheet = makeSheet(QStringLiteral("Customize"));
    ClipboardColorPanel::shared()->show();
    // Leaving Customize for another section closes the panel.
    choose(*sheet, QStringLiteral("General"));
    EXPECT_FALSE(colorPanelOpen());

    ClipboardColorPanel::shared()->show();
    // Switches that do not leave Customize leave the panel as it is, including a switch back into
    // Customize.
    choose(*sheet, QStringLiteral("About"));
    EXPECT_TRUE(colorPanelOpen());
    choose(*sheet, QStringLiteral("Customize"));
    EXPECT_TRUE(colorPanelOpen());
    ClipboardColorPanel::dismiss();
}

TEST_F(SettingsSheetTest, TheLanguageSetsTextsAndDirectionAndFollowsChanges)
{
    auto sheet = makeSheet(QStringLiteral("General"));
    EXPECT_EQ(sheet->content()->layoutDirection(), Qt::LeftToRight);
    for (const auto& [code, direction, heading] :
         {std::tuple{QStringLiteral("de"), Qt::LeftToRight, QStringLiteral("Allgemein")},
          std::tuple{QStringLiteral("ar"), Qt::RightToLeft, QStringLiteral("عام")},
          std::tuple{QStringLiteral("ur"), Qt::RightToLeft, QStringLiteral("عمومی")},
          std::tuple{QStringLiteral("en"), Qt::LeftToRight, QStringLiteral("General")}}) {
        // Changing the stored language must update the open sheet without reopening it.
        UserDefaults::standard().setString(QStringLiteral("clipboard.language"), code);
        const QString& wantedHeading = heading;
        // The texts may change after the setting is written, so the test waits up to two seconds
        // for the heading to follow.
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->content()->heading()->text() == wantedHeading; }, 2000))
            << code.toStdString();
        EXPECT_EQ(sheet->content()->layoutDirection(), direction) << code.toStdString();
        // Row 0 is General, so its sidebar text must match the translated heading.
        EXPECT_EQ(sheet->content()->sidebar()->item(0)->text(), heading);
    }
}


// Help & Support in Japanese, as drawn at the sheet's widths: its lines break between
// phrases, never inside a word, and no line is a lone tail ("い。").
TEST_F(SettingsSheetTest, HelpAndSupportBreaksJapaneseBetweenPhrases)
{
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("ja"));
    // Phrases that no line break may split. wordsBrokenAcrossLines reports any of them that is cut
    // between two drawn lines.
    const QStringList words = {QStringLiteral("ヘルプを"), QStringLiteral("見るか、"), QStringLiteral("サポートに"),
                               QStringLiteral("問い合わせてください。"), QStringLiteral("デフォルトの"),
                               QStringLiteral("ブラウザーまたは"), QStringLiteral("メールアプリで"), QStringLiteral("開きます。")};
    int wrapped = 0;
    // Widths from wide to narrow, so the same labels wrap at different points.
    for (const int width : {900, 800, 720, 640}) {
        auto sheet = makeSheet(QStringLiteral("Help & Support"));
        // The sheet opens at its fixed size and is then resized, so the labels re-wrap at the new
        // width.
        sheet->resize(width, 600);
        QCoreApplication::processEvents();
        QWidget* section = sheet->findChild<QWidget*>(QStringLiteral("clipboard-help-support"));
        ASSERT_NE(section, nullptr);
        for (QLabel* label : section->findChildren<QLabel*>()) {
            if (label->text().isEmpty())
                continue;
            // The lines as the label draws them, put in left-to-right order.
            const QStringList lines = testing::drawnLinesLeftToRight(testing::drawnText(*label));
            SCOPED_TRACE(::testing::Message() << width << " px:\n" << lines.join(u'\n').toStdString());
            EXPECT_EQ(testing::wordsBrokenAcrossLines(lines, words), QStringList());
            for (const QString& line : lines)
                EXPECT_GE(line.size(), 4) << line.toStdString();
            // Counts labels drawn on more than one line. The check below requires more than two
            // such labels, so the line-break rules were actually put to the test.
            wrapped += lines.size() > 1 ? 1 : 0;
        }
    }
    EXPECT_GT(wrapped, 2);
    // Puts the language back to English for later tests.
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
}

} // namespace
} // namespace kelmar
