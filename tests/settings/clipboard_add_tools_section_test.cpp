// The Add Tools section inside the Settings sheet, showing a refresh failure and an
// install outcome, in a curated theme, the light and dark desktop looks and Arabic: texts
// readable (4.5:1) and uncut. With KELMAR_SETTINGS_SNAPSHOTS set to a folder the pictures
// are saved there to be looked at.
#include "settings/clipboard_add_tools_section.h"
#include "support/qstring_printer.h"
#include "settings_look.h"

#include "appearance/clipboard_contrast.h"
#include "history/clipboard_model.h"
#include "platform/user_defaults.h"
#include "settings/clipboard_settings_sheet.h"
#include "settings/clipboard_settings_view.h"
#include "settings/clipboard_tools_summary.h"
#include "support/dominant_color.h"
#include "support/settled_surface.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kelmar {
namespace {

// The fields are: a catalog error, a flag that is false here and leaves install buttons enabled,
// and an install message. Several tests reuse this as the failure state.
const ClipboardToolsSummary::State shownState{
    QStringLiteral("Could not refresh the catalog. Showing the last verified copy."), false,
    QStringLiteral("Could not install Kelmar Page & Photo Kit: The downloaded tool did not match its published SHA-256 checksum.")};

TEST(AddToolsSection, OffersTheThreeApplicationsInOrderAndFollowsTheService)
{
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
    ClipboardToolsSummary summary;
    QStringList refreshed, installed;
    // The actions record each call, so the test can check which install ids and how many refreshes
    // reach the service.
    summary.setActions({[&refreshed] { refreshed.append(QStringLiteral("refresh")); },
                        [&installed](const QString& id) { installed.append(id); }});
    ClipboardAddToolsSection section(summary);
    section.show();

    QStringList labels;
    for (const auto& offer : ClipboardAddToolsSection::offers())
        labels.append(offer.label);
    // The offers come in a fixed order, and each install button must pass its own tool id, in that
    // order.
    EXPECT_EQ(labels, QStringList({"Frame Keeper", "Page & Photo Kit", "Reel Fetcher"}));
    ASSERT_EQ(section.installButtons().size(), 3);
    for (QPushButton* button : section.installButtons())
        QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(installed, QStringList({"com.kelmar.framekeeper", "com.kelmar.pagephotokit", "com.kelmar.reelfetcher"}));
    QTest::mouseClick(section.refreshButton(), Qt::LeftButton);
    QTest::mouseClick(section.refreshButton(), Qt::LeftButton);
    EXPECT_EQ(refreshed.size(), 2) << "the section never holds a refresh back; the service ignores overlaps";

    // With no state set, neither message label is shown.
    EXPECT_FALSE(section.catalogErrorLabel()->isVisible());
    EXPECT_FALSE(section.installMessageLabel()->isVisible());
    // Setting the middle flag to true disables every install button, but refresh stays enabled.
    summary.setState({std::nullopt, true, std::nullopt});
    for (QPushButton* button : section.installButtons())
        EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(section.refreshButton()->isEnabled());
    // Going back to a state with the flag false enables install again, and both messages appear
    // word for word.
    summary.setState(shownState);
    for (QPushButton* button : section.installButtons())
        EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(section.catalogErrorLabel()->text(), *shownState.catalogError);
    EXPECT_EQ(section.installMessageLabel()->text(), *shownState.standaloneInstallMessage);
}

// No actions were ever set, so the section has no service to call and disables all its buttons.
TEST(AddToolsSection, WithoutTheServiceTheButtonsAreDisabled)
{
    ClipboardToolsSummary summary;
    ClipboardAddToolsSection section(summary);
    EXPECT_FALSE(section.refreshButton()->isEnabled());
    for (QPushButton* button : section.installButtons())
        EXPECT_FALSE(button->isEnabled());
}

using testing::SettingsLook;

class AddToolsSectionLookTest : public ::testing::TestWithParam<SettingsLook> {};

// Builds the whole Settings sheet opened on Add Tools under each look. It then checks every
// visible label and button in the section for cut-off text and for contrast against what is
// actually drawn behind it.
TEST_P(AddToolsSectionLookTest, IsReadableUncutAndTranslated)
{
    testing::applySettingsLook(GetParam());
    // The sheet reads the shared summary, so the state and actions go there and are cleared at the
    // end for later tests.
    ClipboardToolsSummary& summary = ClipboardToolsSummary::shared();
    summary.setState(shownState);
    summary.setActions({[] {}, [](const QString&) {}});
    ClipboardModel model;
    ClipboardSettingsSheet sheet(model, QStringLiteral("Add Tools"), [](const QString&) {}, [] {});
    sheet.show();
    // The grab is taken only after the sheet has settled; an earlier grab could catch a half-drawn
    // frame.
    ASSERT_TRUE(testing::waitUntilSettled(sheet));
    const QImage shot = sheet.grab().toImage();
    if (const QByteArray folder = qgetenv("KELMAR_SETTINGS_SNAPSHOTS"); !folder.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        shot.save(QStringLiteral("%1/add-tools-%2.png").arg(QString::fromLocal8Bit(folder), QString::fromLatin1(GetParam().name)));
    }
    auto* section = sheet.findChild<ClipboardAddToolsSection*>();
    ASSERT_NE(section, nullptr);
    // In Arabic the sheet must be right-to-left, and no visible text may still be the English
    // source.
    if (QLatin1String(GetParam().language) == QLatin1String("ar")) {
        EXPECT_EQ(sheet.layoutDirection(), Qt::RightToLeft);
        EXPECT_NE(section->refreshButton()->text(), "Refresh Official Catalog");
        EXPECT_NE(section->catalogErrorLabel()->text(), *shownState.catalogError);
        EXPECT_FALSE(section->installMessageLabel()->text().startsWith("Could not install")) << section->installMessageLabel()->text().toStdString();
    }
    auto* scroll = sheet.findChild<QScrollArea*>(QStringLiteral("clipboard-settings-detail"));
    ASSERT_NE(scroll, nullptr);
    // The content's minimum width must fit the viewport, so nothing needs a horizontal scroll.
    EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width());
    for (QLabel* label : section->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&sheet) || label->text().isEmpty())
            continue;
        const QRect area(label->mapTo(&sheet, QPoint(0, 0)), label->size());
        // Wrapped labels need their full height for their width; others need their full width. The
        // −1 allows for one pixel of rounding.
        if (label->wordWrap())
            EXPECT_GE(label->height(), label->heightForWidth(label->width()) - 1) << "cut: " << label->text().toStdString();
        else
            EXPECT_GE(label->width(), label->sizeHint().width() - 1) << "cut: " << label->text().toStdString();
        // Contrast is measured against the most common colour in the label's own area of the grab,
        // not against the palette's background.
        EXPECT_GE(ClipboardContrast::ratio(label->palette().color(QPalette::WindowText), testing::dominantColor(shot, area)),
                  ClipboardContrast::forText)
            << GetParam().name << ": " << label->text().toStdString();
    }
    for (QPushButton* button : section->findChildren<QPushButton*>()) {
        const QRect area(button->mapTo(&sheet, QPoint(0, 0)), button->size());
        EXPECT_GE(button->width(), button->sizeHint().width() - 1) << "cut: " << button->text().toStdString();
        EXPECT_GE(ClipboardContrast::ratio(button->palette().color(QPalette::ButtonText), testing::dominantColor(shot, area)),
                  ClipboardContrast::forText)
            << GetParam().name << ": button " << button->text().toStdString();
    }
    // Clearing the state and actions keeps this look's failure state from reaching the next test
    // through the shared summary.
    summary.setState({});
    summary.setActions({});
}

INSTANTIATE_TEST_SUITE_P(Looks, AddToolsSectionLookTest,
                         ::testing::Values(SettingsLook{"curated", "Curated", "en"}, SettingsLook{"native-light", "Native Light", "en"},
                                           SettingsLook{"native-dark", "Native Dark", "en"}, SettingsLook{"arabic", "Curated", "ar"}),
                         [](const ::testing::TestParamInfo<SettingsLook>& info) {
                             // Hyphens are removed because test parameter names may hold only
                             // letters, digits and underscores; "native-light" becomes
                             // "nativelight".
                             return QString::fromLatin1(info.param.name).remove(u'-').toStdString();
                         });

} // namespace
} // namespace kelmar
