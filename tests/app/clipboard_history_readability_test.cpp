#include "app/clipboard_main_content_view.h"
#include "app/clipboard_menu_history_view.h"
#include "app/clipboard_preview_background_settings.h"
#include "history-views/clipboard_history_list_view.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_model.h"
#include "platform/user_defaults.h"

#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QBuffer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kelmar {
namespace {

constexpr char modeKey[] = "clipboard.theme.mode";

double luminance(const QColor& color)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

// The contrast ratio of a (possibly translucent) text colour drawn over an opaque background.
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

class HistoryReadabilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::standard().setBool(ClipboardModel::copySoundKey, false);
        UserDefaults::standard().setBool(QStringLiteral("clipboard.onboarding.completed"), true);
        model_ = std::make_unique<ClipboardModel>();
        ASSERT_TRUE(model_->storageIsReady());
        for (const char* text : {"alpha one", "beta two: a somewhat longer line of text", "gamma three"})
            model_->add(ClipboardKind::text, QString::fromUtf8(text), QByteArray(text), QStringLiteral("txt"));
        model_->togglePin(model_->items().back());
    }

    void TearDown() override { ClipboardMainContentView::setServices({}); }

    std::unique_ptr<QMainWindow> openWindow()
    {
        auto window = std::make_unique<QMainWindow>();
        window->setCentralWidget(new ClipboardMainContentView(*model_, nullptr));
        window->resize(1000, 700);
        window->show();
        QTest::qWait(50);
        return window;
    }

    static ClipboardView* history(QMainWindow& window)
    {
        return static_cast<ClipboardMainContentView*>(window.centralWidget())->historyView();
    }

    // The secondary texts of the history window, each with the colour it is drawn in.
    static std::vector<std::pair<QString, QColor>> secondaryTexts(ClipboardView& view)
    {
        std::vector<std::pair<QString, QColor>> texts;
        for (const char* name : {"sectionTitle", "sectionCount", "footerCount", "footerStatus"})
            for (QLabel* label : view.findChildren<QLabel*>(QString::fromLatin1(name)))
                texts.emplace_back(QString::fromLatin1(name) + QStringLiteral(" ") + label->text(),
                                   label->palette().color(QPalette::WindowText));
        for (QPushButton* chip : view.findChildren<QPushButton*>())
            if (chip->isCheckable() && !chip->isChecked())
                texts.emplace_back(QStringLiteral("chip ") + chip->text(), chip->palette().color(QPalette::ButtonText));
        if (auto* copy = view.findChild<QPushButton*>(QStringLiteral("detailCopy")))
            texts.emplace_back(QStringLiteral("detailCopy"), copy->palette().color(QPalette::ButtonText));
        return texts;
    }

    static void expectReadable(ClipboardView& view, const char* look)
    {
        const QColor background = view.palette().color(QPalette::Window);
        const auto texts = secondaryTexts(view);
        EXPECT_GE(texts.size(), 10u) << look;
        for (const auto& [name, color] : texts)
            EXPECT_GE(contrast(color, background), 4.5)
                << look << ": " << name.toStdString() << " in " << color.name(QColor::HexArgb).toStdString()
                << " over " << background.name().toStdString();
    }

    std::unique_ptr<ClipboardModel> model_;
};

TEST_F(HistoryReadabilityTest, SecondaryTextsStayReadableUnderNativeDarkAndAcrossThemeChanges)
{
    UserDefaults::standard().setString(QLatin1String(modeKey), QStringLiteral("Native Dark"));
    auto window = openWindow();
    ClipboardView* view = history(*window);
    ASSERT_NE(view, nullptr);
    expectReadable(*view, "Native Dark");

    UserDefaults::standard().setString(QLatin1String(modeKey), QStringLiteral("Native Light"));
    QTest::qWait(50);
    expectReadable(*view, "Native Light after Native Dark");

    UserDefaults::standard().setString(QLatin1String(modeKey), QStringLiteral("Native Dark"));
    QTest::qWait(50);
    expectReadable(*view, "Native Dark after Native Light");
}

TEST_F(HistoryReadabilityTest, BackdropChooserTextsFitAndItsButtonsStayDarkInDarkMode)
{
    UserDefaults::standard().setString(QLatin1String(modeKey), QStringLiteral("Native Dark"));
    ClipboardMenuHistoryViewContract contract;
    contract.model = model_.get();
    contract.historyHeight = 365;
    contract.popoverHeight = 500;
    contract.showDetail = [](const ClipboardRecord&) {};
    ClipboardMenuHistoryView panel(contract);
    panel.show();
    panel.setShowingBackgroundSettings(true);
    QTest::qWait(50);
    auto* chooser = panel.findChild<ClipboardPreviewBackgroundSettings*>();
    ASSERT_NE(chooser, nullptr);
    for (const auto& option : ClipboardPreviewBackgroundSettings::options()) {
        QWidget* row = chooser->optionRow(option.mode);
        ASSERT_NE(row, nullptr);
        // Every text ends inside its card, wrapped texts showing all their lines.
        for (QLabel* label : row->findChildren<QLabel*>()) {
            if (label->text().isEmpty())
                continue;
            const int wide = label->wordWrap() ? 0 : QFontMetrics(label->font()).horizontalAdvance(label->text());
            EXPECT_LE(wide, label->width()) << label->text().toStdString();
            if (label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height()) << label->text().toStdString();
            }
            EXPECT_LE(label->geometry().right(), row->width()) << label->text().toStdString();
        }
    }
    // "Restore Default" and "Done" are dark buttons with readable text, in the palette and on screen.
    const QImage shot = panel.grab().toImage();
    for (QPushButton* button : chooser->findChildren<QPushButton*>()) {
        const QColor face = button->palette().color(QPalette::Button);
        EXPECT_LT(luminance(face), 0.5) << button->text().toStdString() << " face " << face.name().toStdString();
        EXPECT_GE(contrast(button->palette().color(QPalette::ButtonText), face), 4.5) << button->text().toStdString();
        const QPoint beside = button->mapTo(&panel, QPoint(button->width() - 8, button->height() / 2));
        EXPECT_LT(luminance(shot.pixelColor(beside * shot.devicePixelRatio())), 0.5) << button->text().toStdString();
    }
    const QByteArray folder = qgetenv("KELMAR_READABILITY_SNAPSHOTS");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(panel.grab().save(QString::fromUtf8(folder) + QStringLiteral("/panel-chooser-native-dark.png")));
    }
}

// Pictures of the history window for a person to look at: set KELMAR_READABILITY_SNAPSHOTS to a folder.
TEST_F(HistoryReadabilityTest, Snapshots)
{
    const QByteArray folder = qgetenv("KELMAR_READABILITY_SNAPSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELMAR_READABILITY_SNAPSHOTS is not set";
    struct Look {
        const char* name;
        const char* mode;
        const char* curated;
    };
    const std::vector<Look> looks = {{"curated", "Curated", "Crimson Rose"}, {"native-dark", "Native Dark", ""}, {"native-light", "Native Light", ""}};
    for (const Look& look : looks) {
        UserDefaults::standard().setString(QLatin1String(modeKey), QString::fromUtf8(look.mode));
        if (*look.curated)
            UserDefaults::standard().setString(QStringLiteral("clipboard.theme.curated"),
                                               QString::fromUtf8(look.curated));
        auto window = openWindow();
        QTest::qWait(100);
        EXPECT_TRUE(window->grab().save(QString::fromUtf8(folder) + QStringLiteral("/history-%1.png")
                                                                      .arg(QString::fromUtf8(look.name))));
    }
    // The newest item, an image, selected in the detail pane.
    QImage picture(640, 400, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y, QColor::fromHsv((x / 2) % 360, 160, 120 + y * 135 / picture.height()));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    model_->add(ClipboardKind::image, QStringLiteral("Copied image \u2022 640 \u00D7 400"), png, QStringLiteral("png"));
    auto window = openWindow();
    QTest::qWait(100);
    ClipboardView* view = history(*window);
    for (const ClipboardView::Row& row : view->rows())
        if (row.item.kind == ClipboardKind::image)
            QTest::mouseClick(view->listView()->viewport(), Qt::LeftButton, {},
                              view->listView()->rowRect(row.item.id).topLeft() + QPoint(60, 16));
    QTest::qWait(500);
    EXPECT_TRUE(window->grab().save(QString::fromUtf8(folder) + QStringLiteral("/history-image.png")));
}

} // namespace
} // namespace kelmar
