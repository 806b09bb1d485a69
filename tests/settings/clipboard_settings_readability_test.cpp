// Every section of the Settings sheet in a curated theme, the light and dark desktop
// looks and Arabic (right to left): texts keep 4.5:1 against what they lie on and are not
// cut at 740 × 540. With KELMAR_SETTINGS_SNAPSHOTS set to a folder, the pictures are
// saved there to be looked at.
#include "settings/clipboard_settings_sheet.h"
#include "support/qstring_printer.h"
#include "settings_look.h"

#include "appearance/clipboard_contrast.h"
#include "history/clipboard_capture.h"
#include "history/clipboard_model.h"
#include "platform/user_defaults.h"
#include "settings/clipboard_customize_settings.h"
#include "settings/clipboard_clipboard_section.h"
#include "settings/clipboard_settings_presentation.h"
#include "settings/clipboard_settings_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "support/dominant_color.h"
#include "support/settled_surface.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <memory>

namespace kelmar {
namespace {

using testing::SettingsLook;

// Four looks: the English curated, light and dark ones, and the curated look in Arabic to check
// right-to-left layout. The names become the file names of the pictures and the names of the test
// cases.
const SettingsLook looks[] = {
    {"curated", "Curated", "en"},
    {"native-light", "Native Light", "en"},
    {"native-dark", "Native Dark", "en"},
    {"arabic", "Curated", "ar"},
};

using testing::dominantColor;

class SettingsReadabilityTest : public ::testing::TestWithParam<SettingsLook> {
protected:
    void SetUp() override
    {
        // The look is applied before the model and the sheet are built, so they are made in that
        // look.
        testing::applySettingsLook(GetParam());
        model = std::make_unique<ClipboardModel>();
        // One copied text is added, so the model is not empty while the sections are shown.
        model->add(ClipboardKind::text, QStringLiteral("a copied text"), QByteArray("a copied text"), QStringLiteral("txt"));
    }

    std::unique_ptr<ClipboardModel> model;
};

TEST_P(SettingsReadabilityTest, EverySectionIsReadableAndUncut)
{
    const QByteArray folder = qgetenv("KELMAR_SETTINGS_SNAPSHOTS");
    for (const QString& section : ClipboardSettingsPresentation::sections()) {
        QString shown = section;
        // The callback stores whichever section the sheet reports as chosen.
        ClipboardSettingsSheet sheet(*model, section, [&shown](const QString& chosen) { shown = chosen; }, [] {});
        sheet.show();
        if (auto* customize = qobject_cast<ClipboardCustomizeSettings*>(sheet.content()->content()))
            customize->setAdvanced(true);
        // The storage figures are measured in the background; theme fades settle.
        if (auto* storage = sheet.findChild<ClipboardClipboardSection*>()) {
            // Storage figures that have not been measured yet would change the Clipboard section
            // after the picture is taken, so this waits up to 10 seconds for them.
            ASSERT_TRUE(testing::waitUntil([storage] { return storage->storageMeasured(); }, 10'000)) << section.toStdString();
        }
        ASSERT_TRUE(testing::waitUntilSettled(sheet)) << section.toStdString();
        // This one picture, taken at the top of the scroll, is the one every contrast check below
        // measures.
        const QImage shot = sheet.grab().toImage();
        if (!folder.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(folder));
            QString name = section;
            // Makes the section name fit a file name: for example "A & B" becomes "A-and-B", and
            // after toLower below, "a-and-b".
            name.replace(QLatin1Char(' '), QLatin1Char('-')).replace(QLatin1Char('&'), QStringLiteral("and"));
            shot.save(QStringLiteral("%1/settings-%2-%3.png")
                          .arg(QString::fromLocal8Bit(folder), QString::fromLatin1(GetParam().name), name.toLower()));
            // The long sections are also taken scrolled to their end.
            auto* scroll = sheet.findChild<QScrollArea*>(QStringLiteral("clipboard-settings-detail"));
            // A maximum above 0 means the section is taller than its viewport, so a second picture
            // is taken at the end.
            if (scroll && scroll->verticalScrollBar()->maximum() > 0) {
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                QApplication::processEvents();
                sheet.grab().toImage().save(QStringLiteral("%1/settings-%2-%3-end.png")
                                                .arg(QString::fromLocal8Bit(folder), QString::fromLatin1(GetParam().name),
                                                     name.toLower()));
                // Scrolls back to the top so that widget positions match the picture taken
                // earlier.
                scroll->verticalScrollBar()->setValue(0);
                QApplication::processEvents();
            }
        }
        // The sheet must open at exactly 740 × 540, the size the checks below are meant for.
        EXPECT_EQ(sheet.size(), QSize(740, 540));
        auto* scroll = sheet.findChild<QScrollArea*>(QStringLiteral("clipboard-settings-detail"));
        ASSERT_NE(scroll, nullptr);
        // Nothing wider than the detail column: no text runs off its edge.
        EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width())
            << section.toStdString() << " is wider than the sheet";

        // The sidebar's section names.
        QListWidget* sidebar = sheet.content()->sidebar();
        for (int row = 0; row < sidebar->count(); ++row) {
            // visualItemRect gives viewport coordinates, so the row's corner is mapped from the
            // viewport into sheet coordinates.
            const QRect area(sidebar->viewport()->mapTo(&sheet, sidebar->visualItemRect(sidebar->item(row)).topLeft()),
                             sidebar->visualItemRect(sidebar->item(row)).size());
            const QColor text = sidebar->palette().color(QPalette::WindowText);
            // The background is taken as the dominant colour of the picture inside the row; the
            // row's text colour must reach ClipboardContrast::forText against it.
            EXPECT_GE(ClipboardContrast::ratio(text, dominantColor(shot, area)), ClipboardContrast::forText)
                << GetParam().name << ": sidebar row " << row;
        }
        // Push buttons and links drawn from their palette.
        for (QPushButton* button : sheet.findChildren<QPushButton*>()) {
            // Hidden, disabled and text-less buttons are skipped, and so are buttons with their
            // own style sheet, whose text is not drawn from the palette.
            if (!button->isVisibleTo(&sheet) || !button->isEnabled() || !button->styleSheet().isEmpty() || button->text().isEmpty())
                continue;
            const QRect area(button->mapTo(&sheet, QPoint(0, 0)), button->size());
            // A button whose centre lies outside the sheet is scrolled out of the picture, so
            // there is nothing in the shot to measure.
            if (!QRect(QPoint(0, 0), sheet.size()).contains(area.center()))
                continue;
            EXPECT_GE(ClipboardContrast::ratio(button->palette().color(QPalette::ButtonText), dominantColor(shot, area)),
                      ClipboardContrast::forText)
                << GetParam().name << " / " << section.toStdString() << ": button "" << button->text().toStdString() << """;
        }
        for (QLabel* label : sheet.findChildren<QLabel*>()) {
            // Labels showing a pixmap are skipped, because they show an image, not text in a
            // palette colour.
            if (!label->isVisibleTo(&sheet) || label->text().isEmpty() || !label->pixmap().isNull())
                continue;
            const QRect area(label->mapTo(&sheet, QPoint(0, 0)), label->size());
            if (!QRect(QPoint(0, 0), sheet.size()).contains(area.center()))
                continue; // scrolled out of sight
            // A label that does not wrap shows its whole text; a wrapping one gets its height.
            if (!label->wordWrap())
                EXPECT_GE(label->width(), label->sizeHint().width() - 1)
                    << section.toStdString() << ": cut \"" << label->text().toStdString() << "\"";
            else
                EXPECT_GE(label->height(), label->heightForWidth(label->width()) - 1)
                    << section.toStdString() << ": cut \"" << label->text().toStdString() << "\"";
            const QColor background = dominantColor(shot, area);
            const QColor text = label->palette().color(QPalette::WindowText);
            EXPECT_GE(ClipboardContrast::ratio(text, background), ClipboardContrast::forText)
                << GetParam().name << " / " << section.toStdString() << ": \"" << label->text().left(40).toStdString()
                << "\" " << text.name(QColor::HexArgb).toStdString() << " on " << background.name().toStdString();
        }
    }
}

// A fresh home has no screenshot folder yet: the Clipboard section says so, readably.
TEST_P(SettingsReadabilityTest, TheMissingScreenshotFolderIsSaidReadably)
{
    // The run must begin with no screenshot folder; otherwise the note this test looks for is
    // never shown.
    ASSERT_TRUE(model->capture().screenshotFolderIsMissing());
    ClipboardSettingsSheet sheet(*model, QStringLiteral("Clipboard"), [](const QString&) {}, [] {});
    sheet.show();
    auto* scroll = sheet.findChild<QScrollArea*>(QStringLiteral("clipboard-settings-detail"));
    ASSERT_NE(scroll, nullptr);
    auto* note = sheet.findChild<QLabel*>(QStringLiteral("clipboard-screenshot-folder-missing"));
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(note->isVisibleTo(&sheet));
    // Scrolls until the note is in view, with 60 pixels of vertical margin, so it lies wholly
    // inside the picture.
    scroll->ensureWidgetVisible(note, 0, 60);
    ASSERT_TRUE(testing::waitUntilSettled(sheet)); // theme fades settle
    const QImage shot = sheet.grab().toImage();
    if (const QByteArray folder = qgetenv("KELMAR_SETTINGS_SNAPSHOTS"); !folder.isEmpty())
        shot.save(QStringLiteral("%1/settings-%2-screenshot-folder-missing.png")
                      .arg(QString::fromLocal8Bit(folder), QString::fromLatin1(GetParam().name)));
    const QRect area(note->mapTo(&sheet, QPoint(0, 0)), note->size());
    // Unlike the centre test above, the whole of the note must lie inside the sheet.
    ASSERT_TRUE(QRect(QPoint(0, 0), sheet.size()).contains(area));
    EXPECT_GE(note->height(), note->heightForWidth(note->width()) - 1);
    EXPECT_GE(ClipboardContrast::ratio(note->palette().color(QPalette::WindowText), dominantColor(shot, area)),
              ClipboardContrast::forText);
}

// The name generator removes hyphens because gtest parameter names allow only letters, digits and
// underscores: "native-light" becomes "nativelight".
INSTANTIATE_TEST_SUITE_P(Looks, SettingsReadabilityTest, ::testing::ValuesIn(looks),
                         [](const ::testing::TestParamInfo<SettingsLook>& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             return name.remove(QLatin1Char('-')).toStdString();
                         });

} // namespace
} // namespace kelmar
