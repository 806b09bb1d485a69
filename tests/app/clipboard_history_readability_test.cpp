#include "app/clipboard_main_content_view.h"
#include "app/clipboard_main_window.h"
#include "app/clipboard_menu_history_view.h"
#include "app/clipboard_preview_background_settings.h"
#include "appearance/clipboard_appearance_modifier.h"
#include "appearance/clipboard_app_theme.h"
#include "history-views/clipboard_detail_preview.h"
#include "history-views/clipboard_history_list_view.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_model.h"
#include "platform/user_defaults.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include "support/dominant_color.h"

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


using testing::dominantColor;

// The colour of a one-colour symbol (its most opaque pixel); nothing for pictures in
// several colours (application icons, thumbnails) and for empty images.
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

// Everything shown in a window that a person reads (texts, placeholders, menu titles,
// coloured code) or recognises (one-colour symbols), with the colour it is drawn in and
// the colour it lies on. Disabled controls are left out: they are meant to look faint.
struct Shown {
    QString what;
    QColor color;
    QColor background;
    double needed;
};

std::vector<Shown> shownIn(QWidget& window)
{
    constexpr double forText = 4.5;
    constexpr double forSymbols = 3.0;
    const QImage shot = window.grab().toImage();
    std::vector<Shown> shown;
    const auto add = [&shown](QWidget* widget, const QString& what, const QColor& color, const QColor& background,
                              double needed) {
        shown.push_back({QStringLiteral("%1 (%2): %3").arg(QString::fromLatin1(widget->metaObject()->className()),
                                                             widget->objectName(), what),
                         color, background, needed});
    };
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (widget->isWindow() || !widget->isVisibleTo(&window) || !widget->isEnabled() || widget->visibleRegion().isEmpty())
            continue;
        const QRect seen = widget->visibleRegion().boundingRect();
        const QColor background = dominantColor(shot, QRect(widget->mapTo(&window, seen.topLeft()), seen.size()));
        const QPalette& palette = widget->palette();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (!label->text().isEmpty() && label->textFormat() != Qt::RichText)
                add(widget, label->text(), palette.color(label->foregroundRole()), background, forText);
            if (const auto symbol = symbolColor(label->pixmap().toImage()))
                add(widget, QStringLiteral("symbol"), *symbol, background, forSymbols);
        } else if (auto* menuBar = qobject_cast<QMenuBar*>(widget)) {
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

// Opens each menu of the menu bar and lists its item titles over the menu's own background.
std::vector<Shown> menusOf(QMainWindow& window)
{
    std::vector<Shown> shown;
    for (QMenu* menu : window.menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
        menu->popup(window.mapToGlobal(QPoint(10, 10)));
        QTest::qWait(20);
        const QImage shot = menu->grab().toImage();
        const QColor background = dominantColor(shot, shot.rect());
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || action->text().isEmpty())
                continue;
            for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
                shown.push_back({QStringLiteral("menu item ") + action->text(), menu->palette().color(role), background, 4.5});
        }
        menu->close();
    }
    return shown;
}

void expectAllReadable(const std::vector<Shown>& shown, const QString& look)
{
    for (const Shown& each : shown)
        EXPECT_GE(contrast(each.color, each.background), each.needed)
            << look.toStdString() << ": " << each.what.left(80).toStdString() << " in "
            << each.color.name(QColor::HexArgb).toStdString() << " over " << each.background.name().toStdString();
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

// Every look the user can pick that has fixed colours: the native ones and the curated themes.
std::vector<std::pair<QString, QString>> nativeAndCuratedLooks()
{
    std::vector<std::pair<QString, QString>> looks = {
        {QStringLiteral("Native Dark"), QString()}, {QStringLiteral("Native Light"), QString()}, {QStringLiteral("Native System"), QString()}};
    for (const ClipboardAppTheme& theme : ClipboardAppTheme::allCases())
        looks.emplace_back(QStringLiteral("Curated"), theme.rawValue());
    looks.emplace_back(QStringLiteral("Native Dark"), QString());
    return looks;
}

TEST_F(HistoryReadabilityTest, EveryTextPlaceholderAndSymbolIsReadableInEveryNativeAndCuratedLook)
{
    const QByteArray code = "{\"name\": \"kelmar\", \"count\": 42}";
    model_->add(ClipboardKind::text, QString::fromUtf8(code), code, QStringLiteral("txt"));
    const QByteArray script = "# a shell comment line\nexport PATH=\"$HOME/bin:$PATH\"\necho 42";
    model_->add(ClipboardKind::text, QString::fromUtf8(script), script, QStringLiteral("txt"));
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 90));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    model_->add(ClipboardKind::image, QStringLiteral("Copied image \u2022 320 \u00D7 200"), png, QStringLiteral("png"));

    const auto open = [this] {
        auto window = std::make_unique<ClipboardMainWindow>([this] { return new ClipboardMainContentView(*model_, nullptr); });
        window->resize(1100, 700);
        window->show();
        QTest::qWait(50);
        return window;
    };
    // The window in each state of its detail pane: coloured code, a plain text, an image.
    // It is left showing the code, so that after the next switch the code shown must
    // have taken the new look's colours.
    const auto check = [](ClipboardMainWindow& window, const QString& look) {
        ClipboardView* view = static_cast<ClipboardMainContentView*>(window.centralWidget())->historyView();
        ASSERT_NE(view, nullptr) << look.toStdString();
        ClipboardDetailPreview* detail = view->detailPreview();
        for (const ClipboardProFilter filter : {ClipboardProFilter::code, ClipboardProFilter::all, ClipboardProFilter::images}) {
            view->setFilter(filter);
            if (filter == ClipboardProFilter::code) {
                EXPECT_TRUE(QTest::qWaitFor([detail] { return detail->isColoured(); }, 5000)) << look.toStdString();
            }
            if (filter == ClipboardProFilter::images) {
                EXPECT_TRUE(QTest::qWaitFor([detail] { return !detail->imageMetadata().isEmpty(); }, 5000))
                    << look.toStdString();
            }
            QTest::qWait(20);
            const auto shown = shownIn(window);
            EXPECT_GE(shown.size(), 20u) << look.toStdString();
            expectAllReadable(shown, look + QStringLiteral(", filter ") + QString::number(static_cast<int>(filter)));
        }
        expectAllReadable(menusOf(window), look + QStringLiteral(", menus"));
        view->setFilter(ClipboardProFilter::code);
        EXPECT_TRUE(QTest::qWaitFor([detail] { return detail->isColoured(); }, 5000)) << look.toStdString();
    };
    const auto waitForTheFade = [](QMainWindow& window) {
        (void)QTest::qWaitFor([&window] {
            const auto* modifier = ClipboardAppearanceModifier::of(window.centralWidget());
            return !modifier || !modifier->isAnimating();
        }, 2000);
    };

    std::unique_ptr<ClipboardMainWindow> switched;
    for (const auto& [mode, curated] : nativeAndCuratedLooks()) {
        const QString look = mode + QLatin1Char(' ') + curated;
        UserDefaults::standard().setString(QLatin1String(modeKey), mode);
        if (!curated.isEmpty())
            UserDefaults::standard().setString(QStringLiteral("clipboard.theme.curated"), curated);
        {
            auto fresh = open();
            waitForTheFade(*fresh);
            check(*fresh, look + QStringLiteral(" at start"));
        }
        if (!switched) {
            switched = open();
            continue;
        }
        QTest::qWait(20);
        waitForTheFade(*switched);
        check(*switched, look + QStringLiteral(" after a switch"));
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
