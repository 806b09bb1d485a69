#include "onboarding/clipboard_onboarding_view.h"

#include "appearance/clipboard_app_theme.h"
#include "appearance/clipboard_appearance_modifier.h"
#include "history/clipboard_model.h"
#include "onboarding/onboarding_theme_tile.h"
#include "translations/clipboard_language.h"
#include "platform/user_defaults.h"
#include "support/readable_texts.h"
#include "support/sanitizer_looks.h"
#include "support/settled_surface.h"

#include <QAbstractButton>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using namespace testing::readability;

// Every text of every page of the guide is readable in each native look and each
// curated theme, the first page with the notice of settings reset to their defaults.
// (Its symbols are left to the history window's test: many here are drawn at 8 to 9
// pixels inside the page previews, where smoothing alone keeps their strongest pixel near
// half strength.) With KELMAR_ONBOARDING_SHOTS set to a folder, the pages are saved there.
TEST(OnboardingReadabilityTest, EveryPageIsReadableInEveryNativeAndCuratedLook)
{
    UserDefaults::standard().setBool(QStringLiteral("clipboard.settingsResetNotice"), true);
    const QString folder = qEnvironmentVariable("KELMAR_ONBOARDING_SHOTS");
    std::vector<std::pair<QString, QString>> looks = {{QStringLiteral("Native Dark"), QString()},
                                                      {QStringLiteral("Native Light"), QString()}};
    for (const ClipboardAppTheme& theme : ClipboardAppTheme::allCases())
        looks.emplace_back(QStringLiteral("Curated"), theme.rawValue());
    ClipboardModel model;
    for (const auto& [mode, curated] : testing::casesToWalk(looks, testing::nativeLooksAndCurated(ClipboardAppTheme::allCases().front().rawValue()))) {
        UserDefaults::standard().setString(QStringLiteral("clipboard.theme.mode"), mode);
        if (!curated.isEmpty())
            UserDefaults::standard().setString(QStringLiteral("clipboard.theme.curated"), curated);
        QWidget window;
        auto* modifier = new ClipboardAppearanceModifier(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* guide = new ClipboardOnboardingView(model, [] {});
        guide->setReduceMotion(true);
        layout->addWidget(guide);
        window.resize(1190, 750);
        window.show();
        (void)QTest::qWaitFor([modifier] { return !modifier->isAnimating(); }, 2000);
        for (int page = 0; page < 5; ++page) {
            ASSERT_TRUE(testing::waitUntilSettled(window)) << "page " << page;
            const QString look = mode + QLatin1Char(' ') + curated + QStringLiteral(", page ") + QString::number(page);
            if (!folder.isEmpty())
                window.grab().save(QDir(folder).filePath(
                    QStringLiteral("guide-%1-page-%2.png").arg(QString(mode + curated).remove(QLatin1Char(' '))).arg(page)));
            std::vector<Shown> shown = shownIn(window);
            std::erase_if(shown, [](const Shown& each) { return each.needed < 4.5; });
            EXPECT_GE(shown.size(), 5u) << look.toStdString();
            expectAllReadable(shown, look);
            auto* next = guide->findChild<QAbstractButton*>(QStringLiteral("onboardingNext"));
            if (!next || page == 4)
                break;
            next->click();
        }
    }
    UserDefaults::standard().setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Native System"));
}

// Every theme tile of the first page shows its name whole, on one line or two, at the
// guide's first size, in the languages with the longest theme names and in Arabic.
TEST(OnboardingReadabilityTest, EveryThemeNameShowsWholeInEveryLanguage)
{
    ClipboardModel model;
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Curated"));
    defaults.setString(QStringLiteral("clipboard.theme.curated"), QStringLiteral("Doraded Uduvazer"));
    const std::vector<const char*> longest = {"ru", "uk", "fil", "pl", "bn", "th", "ne", "de", "ar"};
    for (const char* code : testing::casesToWalk(longest, [](const char* each) { return qstrcmp(each, "ru") == 0 || qstrcmp(each, "ar") == 0; })) {
        const std::optional<ClipboardLanguage> found = ClipboardLanguage::fromRawValue(QString::fromLatin1(code));
        ASSERT_TRUE(found) << code;
        const ClipboardLanguage language = *found;
        defaults.setString(QStringLiteral("clipboard.language"), language.rawValue());
        ClipboardOnboardingView guide(model, [] {});
        guide.setReduceMotion(true);
        guide.resize(1190, 750);
        guide.show();
        ASSERT_TRUE(testing::waitUntilSettled(guide)) << language.rawValue().toStdString();
        if (const QString folder = qEnvironmentVariable("KELMAR_ONBOARDING_SHOTS"); !folder.isEmpty())
            guide.grab().save(QDir(folder).filePath(QStringLiteral("guide-themes-%1.png").arg(language.rawValue())));
        const QList<OnboardingThemeTile*> tiles = guide.findChildren<OnboardingThemeTile*>();
        ASSERT_EQ(tiles.size(), 6) << language.rawValue().toStdString();
        for (const OnboardingThemeTile* tile : tiles) {
            const QStringList lines = tile->nameLines();
            EXPECT_LE(lines.size(), 2) << language.rawValue().toStdString();
            EXPECT_EQ(lines.join(QLatin1Char(' ')), tile->text().simplified())
                << language.rawValue().toStdString() << ": \"" << lines.join(QLatin1Char('|')).toStdString() << "\"";
        }
    }
    defaults.setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
    defaults.setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Native System"));
}

} // namespace
} // namespace kelmar
