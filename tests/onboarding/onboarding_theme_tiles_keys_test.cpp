// The guide's theme tiles under the keyboard, in Native Light, Native Dark, a curated
// theme and Arabic: Tab reaches a tile, which shows the focus ring around its own face
// (name and swatch still there); Space chooses it and the keys stay on it as the page is
// dressed in the new look; and every tile's name, chosen or not, is on one line at the
// guide's smallest size. With KELMAR_TILE_SNAPSHOTS set to a folder, the pictures are
// saved there.
#include "onboarding/clipboard_onboarding_view.h"
#include "onboarding/onboarding_theme_tile.h"

#include "appearance/clipboard_appearance_modifier.h"
#include "history/clipboard_model.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "translations/clipboard_l10n.h"

#include "support/settled_surface.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <ostream>

namespace kelmar {
namespace {

struct TileLook {
    const char* name;
    const char* mode;
    const char* curated;
    const char* language;
};

// Failures name the look, not its bytes.
void PrintTo(const TileLook& look, std::ostream* out)
{
    *out << look.name;
}


const TileLook tileLooks[] = {{"native-light", "Native Light", "", "en"},
                              {"native-dark", "Native Dark", "", "en"},
                              {"curated", "Curated", "Doraded Uduvazer", "en"},
                              {"arabic", "Curated", "Doraded Uduvazer", "ar"}};

// The share of two pictures' pixels that are (nearly) the same.
double sameShare(const QImage& a, const QImage& b)
{
    int same = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) < 24)
                ++same;
        }
    return a.width() * a.height() > 0 ? static_cast<double>(same) / (a.width() * a.height()) : 0;
}

class ThemeTilesUnderTheKeys : public ::testing::TestWithParam<TileLook> {
protected:
    void SetUp() override
    {
        ClipboardL10n::install();
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setString(QStringLiteral("clipboard.theme.mode"), QString::fromLatin1(GetParam().mode));
        defaults.setString(QStringLiteral("clipboard.theme.curated"), QString::fromLatin1(GetParam().curated));
        defaults.setString(QStringLiteral("clipboard.language"), QString::fromLatin1(GetParam().language));
        folder_ = qEnvironmentVariable("KELMAR_TILE_SNAPSHOTS");
        if (!folder_.isEmpty())
            QDir().mkpath(folder_);
    }
    void TearDown() override
    {
        UserDefaults::standard().setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Native System"));
        UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
    }
    void keep(QWidget& window, const QString& name) const
    {
        if (!folder_.isEmpty())
            window.grab().save(QDir(folder_).filePath(QStringLiteral("tiles-%1-%2.png").arg(name, QString::fromLatin1(GetParam().name))));
    }
    QString folder_;
};

TEST_P(ThemeTilesUnderTheKeys, TabReachesATileSpaceChoosesItAndTheKeysStayOnIt)
{
    ClipboardModel model;
    QWidget window;
    new ClipboardAppearanceModifier(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* guide = new ClipboardOnboardingView(model, [] {});
    guide->setReduceMotion(true);
    layout->addWidget(guide);
    // The main window's smallest size.
    window.resize(900, 620);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(testing::waitUntilSettled(window));

    // Every name on one line, whether its tile is chosen or not.
    const auto tiles = [guide] { return guide->findChildren<OnboardingThemeTile*>(); };
    ASSERT_EQ(tiles().size(), 6);
    for (const OnboardingThemeTile* tile : tiles()) {
        EXPECT_EQ(tile->nameLines(), QStringList{tile->text()}) << tile->text().toStdString()
                                                               << (tile->isSelected() ? " (chosen)" : "");
    }

    // Tab from the language picker reaches the first tile, then the next.
    guide->findChild<QComboBox*>(QStringLiteral("onboardingLanguagePicker"))->setFocus(Qt::OtherFocusReason);
    OnboardingThemeTile* focused = nullptr;
    for (int press = 0; press < 20 && !focused; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        focused = qobject_cast<OnboardingThemeTile*>(QApplication::focusWidget());
    }
    ASSERT_NE(focused, nullptr) << "Tab reaches no theme tile";
    while (focused->isSelected()) {
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = qobject_cast<OnboardingThemeTile*>(QApplication::focusWidget());
        ASSERT_NE(focused, nullptr) << "Tab leaves the tiles before an unchosen one";
    }
    ASSERT_TRUE(testing::waitUntilSettled(window));
    // Its face stays as it is (name, swatch); only the ring around its edge is new.
    const ClipboardAppTheme theme = focused->theme();
    const QImage withKeys = focused->grab().toImage();
    focused->clearFocus();
    ASSERT_TRUE(testing::waitUntilSettled(window));
    const QImage without = focused->grab().toImage();
    const QRect face = QRect(QPoint(0, 0), withKeys.size()).adjusted(5, 5, -5, -5);
    EXPECT_GE(sameShare(withKeys.copy(face), without.copy(face)), 0.95) << "the focused tile hides its face";
    EXPECT_LT(sameShare(withKeys, without), 0.97) << "the focused tile shows no ring";
    focused->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(testing::waitUntilSettled(window));
    keep(window, QStringLiteral("focused"));

    // Space chooses it; the page is dressed anew and the keys stay on the chosen tile.
    QTest::keyClick(focused, Qt::Key_Space);
    ASSERT_TRUE(testing::waitUntilSettled(window));
    EXPECT_EQ(Settings::read(UserDefaults::standard(), Settings::themeCurated), theme.rawValue());
    auto* now = qobject_cast<OnboardingThemeTile*>(QApplication::focusWidget());
    ASSERT_NE(now, nullptr) << "the keys went to "
                            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                                            : std::string("nothing"));
    EXPECT_EQ(now->theme(), theme);
    EXPECT_TRUE(now->isSelected());
    EXPECT_EQ(now->nameLines().size(), 1) << now->text().toStdString();
    keep(window, QStringLiteral("chosen"));
}

INSTANTIATE_TEST_SUITE_P(Looks, ThemeTilesUnderTheKeys, ::testing::ValuesIn(tileLooks),
                         [](const ::testing::TestParamInfo<TileLook>& info) {
                             return QString::fromLatin1(info.param.name).remove(QLatin1Char('-')).toStdString();
                         });

} // namespace
} // namespace kelmar
