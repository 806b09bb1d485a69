#include "app/clipboard_app_delegate.h"
#include "app/clipboard_main_content_view.h"
#include "app/clipboard_main_window.h"
#include "app/clipboard_unsaved_copies_question.h"
#include "history-views/clipboard_filter_chip_bar.h"
#include "history-views/clipboard_history_row_delegate.h"
#include "history-views/clipboard_menu_history_list_view.h"
#include "history-views/clipboard_menu_history_row_delegate.h"
#include "history-views/clipboard_menu_history_view.h"
#include "history-views/clipboard_relative_time.h"
#include "history-views/clipboard_preview_background_settings.h"
#include "appearance/clipboard_appearance_modifier.h"
#include "appearance/clipboard_application_style.h"
#include "appearance/clipboard_app_theme.h"
#include "translations/clipboard_l10n.h"
#include "translations/clipboard_language_font.h"
#include "translations/clipboard_language.h"
#include "appearance/clipboard_saved_theme.h"
#include "history-views/clipboard_detail_preview.h"
#include "history-views/clipboard_history_list_view.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_capture.h"
#include "history/clipboard_model.h"
#include "history/clipboard_record.h"
#include "history/clipboard_secure_storage.h"
#include "platform/keychain.h"
#include "platform/localized_text.h"
#include "platform/user_defaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QTextBlock>
#include <QTextEdit>

#include "support/hurried_animations.h"
#include "support/readable_texts.h"
#include "support/sanitizer_looks.h"
#include "support/settled_surface.h"
#include "support/wait_until.h"

#include "platform/settings_registry.h"

#include <gtest/gtest.h>

#include <tuple>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>

namespace kelmar {
namespace {

using namespace testing::readability;

// The looks the pictures for a person are taken in; the curated one is the theme the test
// picks (Crimson Rose).
struct SnapshotLook {
    const char* name;
    const char* mode;
    const char* language;
};

const std::vector<SnapshotLook>& snapshotLooks()
{
    static const std::vector<SnapshotLook> looks = {{"native-light", "Native Light", "en"},
                                                    {"native-dark", "Native Dark", "en"},
                                                    {"curated", "Curated", "en"},
                                                    {"arabic", "Native Light", "ar"}};
    return looks;
}

class HistoryReadabilityTest : public ::testing::Test {
protected:
    // The program's animations run as ever, only sooner: each step waits for them to rest.
    std::optional<testing::HurriedAnimations> hurried_{std::in_place};

    // The tray panel at its usual size, over this test's history.
    ClipboardMenuHistoryViewContract trayPanelContract() const
    {
        ClipboardMenuHistoryViewContract contract;
        contract.model = model_.get();
        contract.historyHeight = 365;
        contract.popoverHeight = 500;
        contract.showDetail = [](const ClipboardRecord&) {};
        return contract;
    }

    void SetUp() override
    {
        UserDefaults::standard().setBool(Settings::copySound.name, false);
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
        EXPECT_TRUE(testing::waitUntilSettled(*window));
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
    UserDefaults::standard().setString(QLatin1String(Settings::themeMode.name), QStringLiteral("Native Dark"));
    auto window = openWindow();
    ClipboardView* view = history(*window);
    ASSERT_NE(view, nullptr);
    expectReadable(*view, "Native Dark");

    UserDefaults::standard().setString(QLatin1String(Settings::themeMode.name), QStringLiteral("Native Light"));
    ASSERT_TRUE(testing::waitUntilSettled(*view));
    expectReadable(*view, "Native Light after Native Dark");

    UserDefaults::standard().setString(QLatin1String(Settings::themeMode.name), QStringLiteral("Native Dark"));
    ASSERT_TRUE(testing::waitUntilSettled(*view));
    expectReadable(*view, "Native Dark after Native Light");
}

TEST_F(HistoryReadabilityTest, BackdropChooserTextsFitAndItsButtonsStayDarkInDarkMode)
{
    UserDefaults::standard().setString(QLatin1String(Settings::themeMode.name), QStringLiteral("Native Dark"));
    const ClipboardMenuHistoryViewContract contract = trayPanelContract();
    ClipboardMenuHistoryView panel(contract);
    panel.show();
    panel.setShowingBackgroundSettings(true);
    ASSERT_TRUE(testing::waitUntilSettled(panel));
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
    return testing::casesToWalk(looks, testing::nativeLooksAndCurated(ClipboardAppTheme::allCases().front().rawValue()));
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
        EXPECT_TRUE(testing::waitUntilSettled(*window));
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
            EXPECT_TRUE(testing::waitUntilSettled(window)) << look.toStdString();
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
        UserDefaults::standard().setString(QLatin1String(Settings::themeMode.name), mode);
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
        EXPECT_TRUE(testing::waitUntilSettled(*switched)) << look.toStdString();
        waitForTheFade(*switched);
        check(*switched, look + QStringLiteral(" after a switch"));
    }
}

// The tray panel's own texts and symbols (its header, footer and actions), in each look
// with the panel's default backdrop: the native looks, the curated themes and themes made
// in the theme creator, dark and light.
TEST_F(HistoryReadabilityTest, TheTrayPanelIsReadableInEveryNativeCuratedAndCustomLook)
{
    const auto checkPanel = [this](const QString& look) {
        QWidget host;
        ClipboardAppearanceModifier::Options options;
        options.menu = true;
        options.panelMode = QStringLiteral("system");
        auto* modifier = new ClipboardAppearanceModifier(&host, options);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        const ClipboardMenuHistoryViewContract contract = trayPanelContract();
        layout->addWidget(new ClipboardMenuHistoryView(contract));
        host.resize(416, 560);
        host.show();
        (void)QTest::qWaitFor([modifier] { return !modifier->isAnimating(); }, 2000);
        EXPECT_TRUE(testing::waitUntilSettled(host)) << look.toStdString();
        const auto shown = shownIn(host);
        EXPECT_GE(shown.size(), 5u) << look.toStdString();
        expectAllReadable(shown, look + QStringLiteral(", tray panel"));
    };
    for (const auto& [mode, curated] : nativeAndCuratedLooks()) {
        UserDefaults::standard().setString(QLatin1String(Settings::themeMode.name), mode);
        if (!curated.isEmpty())
            UserDefaults::standard().setString(QStringLiteral("clipboard.theme.curated"), curated);
        checkPanel(mode + QLatin1Char(' ') + curated);
    }
    const ClipboardSavedTheme madeThemes[] = {
        {QUuid::createUuid(), QStringLiteral("Night"), QStringLiteral("1E1B2E"), QStringLiteral("2A2640"),
         QStringLiteral("FF7A59"), QStringLiteral("FFFFFF")},
        {QUuid::createUuid(), QStringLiteral("Paper"), QStringLiteral("F4EFE6"), QStringLiteral("FFFFFF"),
         QStringLiteral("2F6FDE"), QStringLiteral("1F1B16")},
    };
    for (const ClipboardSavedTheme& theme : madeThemes) {
        theme.apply(UserDefaults::standard());
        checkPanel(QStringLiteral("Custom ") + theme.name);
    }
}

// The texts a window shows cut short: a label or button narrower than its one-line text.
QStringList cutTextsIn(QWidget& window)
{
    QStringList cut;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull()
            || label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()))
            continue;
        const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text());
        if (needed > label->contentsRect().width())
            cut << QStringLiteral("label \"%1\" needs %2 px, has %3").arg(label->text()).arg(needed).arg(label->contentsRect().width());
    }
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        QString text = button->text();
        text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        if (!button->isVisibleTo(&window) || text.isEmpty())
            continue;
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        const int needed = QFontMetrics(button->font()).horizontalAdvance(text) + icon;
        if (needed > button->width())
            cut << QStringLiteral("button \"%1\" needs %2 px, has %3").arg(text).arg(needed).arg(button->width());
    }
    return cut;
}

// In every interface language the window at its first size and the tray panel show
// each label and button whole (they fit, or wrap).
TEST_F(HistoryReadabilityTest, NoLabelIsCutShortInAnyLanguage)
{
    UserDefaults& defaults = UserDefaults::standard();
    for (const ClipboardLanguage& language : testing::languagesToWalk(ClipboardLanguage::allCases())) {
        defaults.setString(QStringLiteral("clipboard.language"), language.rawValue());
        auto window = std::make_unique<ClipboardMainWindow>([this] { return new ClipboardMainContentView(*model_, nullptr); });
        window->resize(1190, 750);
        window->show();
        EXPECT_TRUE(testing::waitUntilSettled(*window)) << language.rawValue().toStdString();
        for (const QString& cut : cutTextsIn(*window))
            ADD_FAILURE() << language.rawValue().toStdString() << ", history window: " << cut.toStdString();

        const ClipboardMenuHistoryViewContract contract = trayPanelContract();
        ClipboardMenuHistoryView panel(contract);
        panel.resize(416, 560);
        panel.show();
        EXPECT_TRUE(testing::waitUntilSettled(panel)) << language.rawValue().toStdString();
        for (const QString& cut : cutTextsIn(panel))
            ADD_FAILURE() << language.rawValue().toStdString() << ", tray panel: " << cut.toStdString();
    }
    defaults.setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
}

// A history with the texts that come out longest: items copied ten minutes and three
// hours ago from an application with a long name, one pinned, written to disk as the
// store keeps them and opened by a new store.
std::unique_ptr<ClipboardModel> historyWithLongTexts(std::unique_ptr<ClipboardModel>& replaced)
{
    replaced->waitForSaves();
    replaced.reset();
    const Timestamp now = Timestamp::now();
    const auto record = [&](const QString& preview, double age, bool pinned, const QString& source) {
        ClipboardRecord made{QUuid::createUuid(), ClipboardKind::text, preview, now.addingSeconds(-age), std::nullopt,
                             pinned, source};
        made.dataFile = made.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".txt");
        EXPECT_TRUE(ClipboardSecureStorage::write(preview.toUtf8(), ClipboardModel::historyFolder() + u'/' + *made.dataFile));
        return made;
    };
    const std::vector<ClipboardRecord> records{
        record(QStringLiteral("Meeting notes for Thursday"), 10 * 60 + 5, true, QStringLiteral("Kelmar Clipboard")),
        record(QStringLiteral("https://example.com/a/longer/address"), 10 * 60 + 5, false, QStringLiteral("Kelmar Clipboard")),
        record(QStringLiteral("A short line"), 3 * 3600 + 5, false, QStringLiteral("Text Editor")),
    };
    EXPECT_TRUE(ClipboardSecureStorage::write(encodeHistoryIndex(records), ClipboardModel::historyFolder() + QStringLiteral("/history.json")));
    auto model = std::make_unique<ClipboardModel>();
    EXPECT_TRUE(model->storageIsReady());
    EXPECT_EQ(model->items().size(), records.size());
    return model;
}

// Where a text must fit, it fits, in the languages whose texts come out longest, in
// Arabic and in Urdu (in the taller font its letters take): the tray panel's row sources
// and ages (the source gives way, the age stays whole), its section counts apart from
// their titles, its footer buttons with room around their titles; the history window's
// rows and its status line. With KELMAR_READABILITY_SNAPSHOTS set, the pictures are kept.
TEST_F(HistoryReadabilityTest, LongTextsFitInTheLongestLanguages)
{
    ClipboardL10n::install(); // the badges speak the language too, as in the program
    model_ = historyWithLongTexts(model_);
    const QByteArray folder = qgetenv("KELMAR_READABILITY_SNAPSHOTS");
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setString(QLatin1String(Settings::themeMode.name), QStringLiteral("Native Light"));
    ClipboardLanguageFont::followStoredLanguage(); // the interface font follows the language, as in the program
    const std::vector<const char*> longest = {"en", "de", "ru", "uk", "fil", "ms", "tr", "ar", "ur"};
    for (const char* code : testing::casesToWalk(longest, [](const char* each) { return qstrcmp(each, "de") == 0 || qstrcmp(each, "ar") == 0; })) {
        SCOPED_TRACE(code);
        defaults.setString(QStringLiteral("clipboard.language"), QString::fromLatin1(code));
        const QString language = QString::fromLatin1(code);
        const ClipboardMenuHistoryViewContract contract = trayPanelContract();
        ClipboardMenuHistoryView panel(contract);
        // The second item (not pinned) copied: its pill shows beside its texts.
        panel.copy(model_->items().at(1));
        showAndPicture(panel, true, QString::fromUtf8(folder), QStringLiteral("long-tray-%1").arg(language));
        QAbstractItemView* list = panel.listView();
        const auto* rows = qobject_cast<ClipboardMenuHistoryRowDelegate*>(list->itemDelegate());
        ASSERT_NE(rows, nullptr);
        int checked = 0;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            const auto& entry = panel.entries()[static_cast<size_t>(row)];
            if (entry.title) {
                // The count stands apart from the title's words.
                EXPECT_EQ(rows->titleWords(*entry.title), ClipboardL10n::string(*entry.title));
                EXPECT_EQ(rows->countText(entry.count), ClipboardL10n::format("%lld", entry.count));
                continue;
            }
            // At rest the age shows whole and the source gives way first (for the short
            // while the copied pill shows, the meta line has only the room beside it).
            ++checked;
            if (index.data(ClipboardMenuHistoryListModel::CopiedRole).toBool())
                continue;
            const QString meta = rows->shownMeta(entry.record, list->visualRect(index),
                                                 index.data(ClipboardMenuHistoryListModel::UnsavedRole).toBool(), false,
                                                 list->font());
            const QString age = ClipboardRelativeTime::text(entry.record.createdAt.toDateTime(), language);
            EXPECT_TRUE(meta.contains(age)) << "tray row " << row << ": \"" << meta.toStdString() << "\"";
            if (entry.record.sourceApp) {
                // The source shows whole, or its start cut with "…" (three letters at the
                // least: Filipino's badges and ages leave the pinned row no more).
                const QString& source = *entry.record.sourceApp;
                const bool whole = meta.contains(source);
                const bool cut = meta.contains(source.left(3))
                                 && meta.contains(QRegularExpression(QRegularExpression::escape(source.left(3))
                                                                     + QStringLiteral("[^\u2069]*\u2026")));
                EXPECT_TRUE(whole || cut) << "tray row " << row << ": \"" << meta.toStdString() << "\"";
            }
        }
        EXPECT_EQ(checked, 3);
        // The footer's buttons keep room around their titles.
        for (QPushButton* button : panel.findChildren<QPushButton*>()) {
            if (!button->isVisibleTo(&panel) || button->parentWidget() == &panel)
                continue;
            if (button->parentWidget()->findChildren<QPushButton*>().size() != 3)
                continue;
            EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 2 * 12)
                << button->text().toStdString();
        }

        auto window = std::make_unique<ClipboardMainWindow>([this] { return new ClipboardMainContentView(*model_, nullptr); });
        window->resize(1190, 750);
        showAndPicture(*window, true, QString::fromUtf8(folder), QStringLiteral("long-window-%1").arg(language));
        // Every row of the history window shows its source whole, on a second meta line
        // where the first is too short.
        ClipboardView* view = window->findChild<ClipboardView*>();
        ASSERT_NE(view, nullptr);
        const auto* cards = qobject_cast<ClipboardHistoryRowDelegate*>(view->listView()->itemDelegate());
        ASSERT_NE(cards, nullptr);
        for (const ClipboardView::Row& row : view->rows()) {
            const QRect rect = view->listView()->rowRect(row.item.id);
            ASSERT_FALSE(rect.isEmpty()) << row.item.preview.text().toStdString();
            EXPECT_EQ(cards->shownSource(row.item, rect, view->listView()->font(), false), row.item.sourceApp.value_or(QString()))
                << row.item.preview.text().toStdString();
        }
        // The chips show their labels on one line, all in one size.
        const QList<ClipboardFilterChip*>& chips = view->chipBar()->chips();
        for (const ClipboardFilterChip* chip : chips) {
            EXPECT_EQ(chip->labelFit().lines, QStringList{chip->text()}) << chip->text().toStdString();
            EXPECT_EQ(chip->labelFit().font.pointSizeF(), chips.constFirst()->labelFit().font.pointSizeF())
                << chip->text().toStdString();
        }
    }
    defaults.setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
}

// The history window's status line says a locked keyring's long message whole: it wraps
// inside the window, the footer growing with it, in English, German and Arabic.
TEST_F(HistoryReadabilityTest, TheLockedKeyringStatusWrapsInsideTheWindow)
{
    const auto keychain = std::dynamic_pointer_cast<InMemoryKeychain>(Keychain::shared());
    ASSERT_NE(keychain, nullptr);
    model_->waitForSaves();
    keychain->failWith(KeychainStatus::interactionNotAllowed);
    {
        ClipboardModel locked;
        locked.saveEditedText(QStringLiteral("Copied while the keyring is locked"));
        for (const char* code : {"en", "de", "ar"}) {
            SCOPED_TRACE(code);
            UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QString::fromLatin1(code));
            QMainWindow window;
            window.setCentralWidget(new ClipboardMainContentView(locked, nullptr));
            window.resize(1000, 700);
            window.show();
            ASSERT_TRUE(testing::waitUntilSettled(window));
            auto* status = window.findChild<QLabel*>(QStringLiteral("footerStatus"));
            ASSERT_NE(status, nullptr);
            ASSERT_GT(status->text().size(), 120) << status->text().toStdString();
            const QRect shown(status->mapTo(&window, QPoint(0, 0)), status->size());
            EXPECT_TRUE(window.rect().contains(shown)) << "the status runs off the window";
            EXPECT_GE(status->height(), status->heightForWidth(status->width()) - 1) << "the status is cut";
        }
    }
    keychain->failWith(KeychainStatus::success);
    UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
}

// Pictures of the tray panel on its default backdrop for a person to look at: a theme made
// in the theme creator, a curated theme, Native Light, Native Dark and Arabic, and Native
// Light in each language code listed in KELMAR_SNAPSHOT_LANGUAGES ("tr uk zh-Hant"). Set
// KELMAR_READABILITY_SNAPSHOTS to a folder.
TEST_F(HistoryReadabilityTest, TrayPanelThemeSnapshots)
{
    const QByteArray folder = qgetenv("KELMAR_READABILITY_SNAPSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELMAR_READABILITY_SNAPSHOTS is not set";
    struct Look {
        QByteArray name;
        const char* mode;
        const char* curated;
        QByteArray language;
    };
    std::vector<Look> looks = {{"custom", "Custom", "", "en"},
                               {"curated", "Curated", "Crimson Rose", "en"},
                               {"native-light", "Native Light", "", "en"},
                               {"native-dark", "Native Dark", "", "en"},
                               {"arabic", "Native Light", "", "ar"}};
    for (const QByteArray& language : qgetenv("KELMAR_SNAPSHOT_LANGUAGES").split(' '))
        if (!language.isEmpty())
            looks.push_back({language, "Native Light", "", language});
    ClipboardL10n::install(); // the badges speak the language too, as in the program
    UserDefaults& defaults = UserDefaults::standard();
    const ClipboardSavedTheme made{QUuid::createUuid(), QStringLiteral("Night"), QStringLiteral("1E1B2E"),
                                   QStringLiteral("2A2640"), QStringLiteral("FF7A59"), QStringLiteral("FFFFFF")};
    for (const Look& look : looks) {
        if (QLatin1String(look.mode) == QLatin1String("Custom"))
            made.apply(defaults);
        defaults.setString(QLatin1String(Settings::themeMode.name), QString::fromUtf8(look.mode));
        if (*look.curated)
            defaults.setString(QStringLiteral("clipboard.theme.curated"), QString::fromUtf8(look.curated));
        defaults.setString(QStringLiteral("clipboard.language"), QString::fromUtf8(look.language));
        const ClipboardMenuHistoryViewContract contract = trayPanelContract();
        ClipboardMenuHistoryView panel(contract);
        showAndPicture(panel, true, QString::fromUtf8(folder), QStringLiteral("tray-panel-theme-%1").arg(QString::fromUtf8(look.name)));
    }
    defaults.setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
}

// Pictures of the tray panel and the history window while the keyring holds the history
// closed, for a person to look at: the key really missing (what a dismissed unlock prompt
// used to be told as), the keyring locked, no keyring running, and the history opened once
// the keyring answers. Set KELMAR_READABILITY_SNAPSHOTS to a folder.
TEST_F(HistoryReadabilityTest, KeyringMessageSnapshots)
{
    const QByteArray folder = qgetenv("KELMAR_READABILITY_SNAPSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELMAR_READABILITY_SNAPSHOTS is not set";
    UserDefaults::standard().setString(QLatin1String(Settings::themeMode.name), QStringLiteral("Native Light"));
    const auto keychain = std::dynamic_pointer_cast<InMemoryKeychain>(Keychain::shared());
    ASSERT_NE(keychain, nullptr);
    model_->waitForSaves();
    QByteArray key;
    ASSERT_EQ(keychain->copyPassword(QString::fromLatin1(ClipboardSecureStorage::keychainService),
                                     QString::fromLatin1(ClipboardSecureStorage::keychainAccount), &key),
              KeychainStatus::success);
    const auto picture = [&](ClipboardModel& model, const QString& name) {
        ClipboardMenuHistoryViewContract contract;
        contract.model = &model;
        contract.historyHeight = 365;
        contract.popoverHeight = 500;
        contract.showDetail = [](const ClipboardRecord&) {};
        ClipboardMenuHistoryView panel(contract);
        showAndPicture(panel, true, QString::fromUtf8(folder), QStringLiteral("keyring-tray-%1").arg(name));
        QMainWindow window;
        window.setCentralWidget(new ClipboardMainContentView(model, nullptr));
        window.resize(1000, 700);
        showAndPicture(window, true, QString::fromUtf8(folder), QStringLiteral("keyring-window-%1").arg(name));
    };
    {
        // The key gone from the keyring: the one case that says "not found".
        ASSERT_EQ(keychain->deletePassword(QString::fromLatin1(ClipboardSecureStorage::keychainService),
                                           QString::fromLatin1(ClipboardSecureStorage::keychainAccount)),
                  KeychainStatus::success);
        ClipboardModel missing;
        picture(missing, QStringLiteral("key-missing"));
        ASSERT_EQ(keychain->addPassword(QString::fromLatin1(ClipboardSecureStorage::keychainService),
                                        QString::fromLatin1(ClipboardSecureStorage::keychainAccount), key),
                  KeychainStatus::success);
    }
    keychain->failWith(KeychainStatus::notAvailable);
    {
        ClipboardModel absent;
        picture(absent, QStringLiteral("not-running"));
    }
    keychain->failWith(KeychainStatus::interactionNotAllowed);
    ClipboardModel locked;
    // A copy made meanwhile is kept, marked as not saved.
    locked.saveEditedText(QStringLiteral("Copied while the keyring is locked"));
    picture(locked, QStringLiteral("locked"));
    keychain->failWith(KeychainStatus::success);
    auto* check = locked.findChild<QTimer*>(QStringLiteral("clipboard-keyring-check"));
    ASSERT_NE(check, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(check, "timeout"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return locked.storageIsReady(); }, 5000));
    picture(locked, QStringLiteral("unlocked"));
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
        UserDefaults::standard().setString(QLatin1String(Settings::themeMode.name), QString::fromUtf8(look.mode));
        if (*look.curated)
            UserDefaults::standard().setString(QStringLiteral("clipboard.theme.curated"),
                                               QString::fromUtf8(look.curated));
        auto window = openWindow();
        EXPECT_TRUE(testing::waitUntilSettled(*window)) << look.name;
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
    EXPECT_TRUE(testing::waitUntilSettled(*window));
    ClipboardView* view = history(*window);
    for (const ClipboardView::Row& row : view->rows())
        if (row.item.kind == ClipboardKind::image)
            QTest::mouseClick(view->listView()->viewport(), Qt::LeftButton, {},
                              view->listView()->rowRect(row.item.id).topLeft() + QPoint(60, 16));
    EXPECT_TRUE(testing::waitUntilSettled(*window));
    EXPECT_TRUE(window->grab().save(QString::fromUtf8(folder) + QStringLiteral("/history-image.png")));
}

// Pictures for a person to look at, in Native Light, Native Dark, a curated theme and
// Arabic: the focused search field with a new row flashing, the tray panel asking for
// phone-photo access, the Window menu's Full Screen and the notice shown without a tray.
TEST_F(HistoryReadabilityTest, FocusFlashPhotoAccessFullScreenAndTraySnapshots)
{
    const QByteArray folder = qgetenv("KELMAR_READABILITY_SNAPSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELMAR_READABILITY_SNAPSHOTS is not set";
    hurried_.reset(); // the picture catches a new row mid-flash, at the wall clock's pace
    const std::vector<SnapshotLook>& looks = snapshotLooks();
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setString(QStringLiteral("clipboard.theme.curated"), QStringLiteral("Crimson Rose"));
    defaults.setBool(QStringLiteral("clipboard.allowFullScreen"), true);
    const auto trayAvailability = ClipboardAppDelegate::trayIsAvailable;
    ClipboardAppDelegate::trayIsAvailable = [] { return false; };
    const QString base = QString::fromUtf8(folder);
    for (const SnapshotLook& look : looks) {
        defaults.setString(QStringLiteral("clipboard.theme.mode"), QString::fromUtf8(look.mode));
        defaults.setString(QStringLiteral("clipboard.language"), QString::fromUtf8(look.language));
        const QString name = QString::fromUtf8(look.name);

        // The full history window: search focused, a copy just made flashing.
        ClipboardMainWindow window([this] { return new ClipboardMainContentView(*model_, nullptr); });
        window.resize(1000, 700);
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        EXPECT_TRUE(testing::waitUntilSettled(window)) << name.toStdString();
        ClipboardView* view = static_cast<ClipboardMainContentView*>(window.centralWidget())->historyView();
        ASSERT_NE(view, nullptr);
        view->searchField()->setFocus(Qt::ShortcutFocusReason);
        model_->add(ClipboardKind::text, QStringLiteral("Just copied: %1").arg(name), name.toUtf8(), QStringLiteral("txt"));
        EXPECT_TRUE(testing::waitForPostedEvents()) << name.toStdString(); // the new row shows, still flashing
        EXPECT_TRUE(window.grab().save(base + QStringLiteral("/focus-flash-%1.png").arg(name)));

        // Its Window menu while full screen is allowed.
        QMenu* windowMenu = nullptr;
        for (QAction* action : window.menuBar()->actions())
            if (action->menu() && action->menu()->actions().contains(window.fullScreenAction()))
                windowMenu = action->menu();
        ASSERT_NE(windowMenu, nullptr);
        windowMenu->popup(window.mapToGlobal(QPoint(40, 30)));
        EXPECT_TRUE(testing::waitUntilSettled(*windowMenu)) << name.toStdString();
        EXPECT_TRUE(windowMenu->grab().save(base + QStringLiteral("/window-menu-%1.png").arg(name)));
        windowMenu->hide();

        // The tray panel before phone-photo access is granted.
        const ClipboardMenuHistoryViewContract contract = trayPanelContract();
        ClipboardMenuHistoryView panel(contract);
        showAndPicture(panel, true, base, QStringLiteral("tray-panel-photo-access-%1").arg(name));

        // The notice that says why the program stays in the taskbar.
        ClipboardAppDelegate::toldWhyNoTray = false;
        ClipboardAppDelegate::continueInMenuBar();
        QWidget* notice = ClipboardAppDelegate::noTrayNotice();
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(testing::waitUntilSettled(*notice)) << name.toStdString();
        EXPECT_TRUE(notice->grab().save(base + QStringLiteral("/no-tray-notice-%1.png").arg(name)));
        delete notice;
    }
    ClipboardAppDelegate::trayIsAvailable = trayAvailability;
    defaults.setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
}

// Pictures of the history window and the tray panel with a copy the disk had no room for,
// and at the next start after such copies were lost, for a person to look at, in Native
// Light, Native Dark, a curated theme and Arabic. Set KELMAR_READABILITY_SNAPSHOTS to a folder.
TEST_F(HistoryReadabilityTest, DiskFullSnapshots)
{
    const QByteArray folder = qgetenv("KELMAR_READABILITY_SNAPSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELMAR_READABILITY_SNAPSHOTS is not set";
    // The badges' words are translated as the program translates them.
    ClipboardL10n::install();
    model_->setHistoryFileWrite([](const QByteArray& plaintext, const QString& file,
                                   ClipboardSecureStorage::SessionKey& key) -> Expected<void, ClipboardSecureStorageError> {
        if (file.endsWith(QLatin1String(".txt")))
            return unexpected(ClipboardSecureStorageError::fileSystem(FileError{FileError::Step::write, ENOSPC, file}));
        return ClipboardSecureStorage::write(plaintext, file, key);
    });
    model_->add(ClipboardKind::text, QStringLiteral("Copied while the disk is full"),
                QByteArray("Copied while the disk is full"), QStringLiteral("txt"));
    // The pinned item stays on top; the new copy leads the recent ones.
    const auto copy = std::find_if(model_->items().begin(), model_->items().end(),
                                   [](const ClipboardRecord& item) { return !item.isPinned; });
    ASSERT_NE(copy, model_->items().end());
    ASSERT_TRUE(model_->isNotSaved(copy->id));
    const std::vector<SnapshotLook>& looks = snapshotLooks();
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setString(QStringLiteral("clipboard.theme.curated"), QStringLiteral("Crimson Rose"));
    const QString base = QString::fromUtf8(folder);
    for (const SnapshotLook& look : looks) {
        defaults.setString(QLatin1String(Settings::themeMode.name), QString::fromUtf8(look.mode));
        defaults.setString(QStringLiteral("clipboard.language"), QString::fromUtf8(look.language));
        ClipboardMainWindow window([this] { return new ClipboardMainContentView(*model_, nullptr); });
        window.resize(1000, 700);
        showAndPicture(window, true, base, QStringLiteral("unsaved-window-%1").arg(QString::fromUtf8(look.name)));

        const ClipboardMenuHistoryViewContract contract = trayPanelContract();
        ClipboardMenuHistoryView panel(contract);
        showAndPicture(panel, true, base, QStringLiteral("unsaved-tray-%1").arg(QString::fromUtf8(look.name)));

        // The question the Quit command asks while copies are not saved, for each cause (none
        // failed: a picture is still being read).
        for (const auto& [why, count, cause] : {std::tuple{ClipboardModel::SaveWait::diskFull, 2, "disk-full"},
                                                std::tuple{ClipboardModel::SaveWait::keyUnavailable, 1, "keyring"},
                                                std::tuple{ClipboardModel::SaveWait::none, 1, "pictures"}}) {
            QPointer<QMessageBox> question = makeUnsavedCopiesQuestion(count, why, [] {});
            question->open();
            showAndPicture(*question, true, base,
                           QStringLiteral("unsaved-quit-%1-%2").arg(QString::fromLatin1(cause), QString::fromUtf8(look.name)));
            delete question.data();
        }
        // ... and while a change of a saved item (a removal, say) is not saved.
        {
            QPointer<QMessageBox> question =
                makeUnsavedCopiesQuestion(1, ClipboardModel::SaveWait::writeFailed, [] {}, true);
            question->open();
            showAndPicture(*question, true, base, QStringLiteral("unsaved-quit-changes-%1").arg(QString::fromUtf8(look.name)));
            delete question.data();
        }

        // The next start tells of the copies the last end of the program could not save.
        Settings::write(defaults, Settings::copiesLostAtLastEnd, 2);
        ClipboardModel restarted;
        ClipboardMainWindow told([&restarted] { return new ClipboardMainContentView(restarted, nullptr); });
        told.resize(1000, 700);
        showAndPicture(told, true, base, QStringLiteral("lost-at-end-window-%1").arg(QString::fromUtf8(look.name)));
        ClipboardMenuHistoryViewContract toldContract = trayPanelContract();
        toldContract.model = &restarted;
        ClipboardMenuHistoryView toldPanel(toldContract);
        showAndPicture(toldPanel, true, base, QStringLiteral("lost-at-end-tray-%1").arg(QString::fromUtf8(look.name)));

        // And of a change of saved items it could not save (a removed item is back).
        Settings::write(defaults, Settings::changesLostAtLastEnd, 1);
        ClipboardModel restartedAfterChanges;
        ClipboardMainWindow toldOfChanges(
            [&restartedAfterChanges] { return new ClipboardMainContentView(restartedAfterChanges, nullptr); });
        toldOfChanges.resize(1000, 700);
        showAndPicture(toldOfChanges, true, base,
                       QStringLiteral("changes-lost-at-end-window-%1").arg(QString::fromUtf8(look.name)));
    }
    defaults.setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
    installInterfaceTranslator(nullptr);
}

// Pictures of the status a copied picture that was not kept leaves, in the history window
// and the tray panel, in each look, for a person to look at. Set KELMAR_READABILITY_SNAPSHOTS
// to a folder.
TEST_F(HistoryReadabilityTest, RefusedPictureSnapshots)
{
    const QByteArray folder = qgetenv("KELMAR_READABILITY_SNAPSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELMAR_READABILITY_SNAPSHOTS is not set";
    ClipboardL10n::install();
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setString(QStringLiteral("clipboard.theme.curated"), QStringLiteral("Crimson Rose"));
    const QString base = QString::fromUtf8(folder);
    const std::pair<const char*, QString> statuses[] = {
        {"too-large", QStringLiteral("The copied image was not saved because it is too large.")},
        {"damaged", QStringLiteral("The copied image was not saved because it is damaged or incomplete.")},
    };
    for (const SnapshotLook& look : snapshotLooks()) {
        defaults.setString(QLatin1String(Settings::themeMode.name), QString::fromUtf8(look.mode));
        defaults.setString(QStringLiteral("clipboard.language"), QString::fromUtf8(look.language));
        for (const auto& [name, status] : statuses) {
            Q_EMIT model_->capture().statusMessage(status);
            ASSERT_EQ(model_->message(), status);
            ClipboardMainWindow window([this] { return new ClipboardMainContentView(*model_, nullptr); });
            window.resize(1000, 700);
            showAndPicture(window, true, base,
                           QStringLiteral("refused-picture-%1-window-%2").arg(QString::fromLatin1(name), QString::fromUtf8(look.name)));
            ClipboardMenuHistoryView panel(trayPanelContract());
            showAndPicture(panel, true, base,
                           QStringLiteral("refused-picture-%1-tray-%2").arg(QString::fromLatin1(name), QString::fromUtf8(look.name)));
        }
    }
    defaults.setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
    installInterfaceTranslator(nullptr);
}

// Pictures of the popups in each look and in Amber Gold, for a person to look at (menus
// stayed white in dark themes): a history row's menu, the Recent "…" menu, a tray row's
// "…" menu and a tooltip, with the application's style dressing them as in the program.
// Set KELMAR_READABILITY_SNAPSHOTS to a folder.
TEST_F(HistoryReadabilityTest, PopupSnapshots)
{
    const QByteArray folder = qgetenv("KELMAR_READABILITY_SNAPSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "KELMAR_READABILITY_SNAPSHOTS is not set";
    const QString base = QString::fromUtf8(folder);
    const QString platform = QApplication::style()->name();
    QApplication::setStyle(new ClipboardApplicationStyle);
    const auto shownMenu = []() -> QMenu* {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible())
                return menu;
        return nullptr;
    };
    const auto keep = [&base](QWidget& popup, const QString& name) {
        EXPECT_TRUE(testing::waitUntilSettled(popup)) << name.toStdString();
        EXPECT_TRUE(popup.grab().save(base + QStringLiteral("/popup-%1.png").arg(name)));
    };
    std::vector<SnapshotLook> looks = snapshotLooks();
    looks.push_back({"amber-gold", "Curated", "en"});
    UserDefaults& defaults = UserDefaults::standard();
    for (const SnapshotLook& look : looks) {
        const QString name = QString::fromUtf8(look.name);
        defaults.setString(QStringLiteral("clipboard.theme.mode"), QString::fromUtf8(look.mode));
        defaults.setString(QStringLiteral("clipboard.theme.curated"),
                           name == QLatin1String("amber-gold") ? QStringLiteral("Amber Gold") : QStringLiteral("Crimson Rose"));
        defaults.setString(QStringLiteral("clipboard.language"), QString::fromUtf8(look.language));
        auto window = openWindow();
        ClipboardView* view = history(*window);
        ASSERT_NE(view, nullptr);
        const QRect row = view->listView()->rowRect(view->rows().front().item.id);
        QWidget* rows = view->listView()->viewport();
        QContextMenuEvent request(QContextMenuEvent::Mouse, row.center(), rows->mapToGlobal(row.center()));
        QCoreApplication::sendEvent(rows, &request);
        QMenu* menu = shownMenu();
        ASSERT_NE(menu, nullptr) << "no row menu";
        keep(*menu, QStringLiteral("history-row-menu-%1").arg(name));
        menu->close();

        auto* actions = view->findChild<QToolButton*>(QStringLiteral("historyActions"));
        ASSERT_NE(actions, nullptr);
        actions->click();
        menu = shownMenu();
        ASSERT_NE(menu, nullptr) << "no Recent menu";
        keep(*menu, QStringLiteral("recent-menu-%1").arg(name));
        menu->close();

        QToolTip::showText(actions->mapToGlobal(QPoint(4, 4)), actions->toolTip(), actions);
        QWidget* tip = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&tip] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->windowType() == Qt::ToolTip && widget->isVisible())
                    tip = widget;
            return tip != nullptr;
        }, 3000));
        if (tip)
            keep(*tip, QStringLiteral("tooltip-%1").arg(name));
        QToolTip::hideText();

        ClipboardMenuHistoryView panel(trayPanelContract());
        panel.show();
        EXPECT_TRUE(testing::waitUntilSettled(panel));
        QMenu* trayMenu = panel.actionsMenu(model_->items().front());
        trayMenu->popup(panel.mapToGlobal(QPoint(60, 90)));
        keep(*trayMenu, QStringLiteral("tray-row-menu-%1").arg(name));
        trayMenu->close();
    }
    QApplication::setStyle(platform);
    defaults.setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
}

} // namespace
} // namespace kelmar
