// Tab reaches every button of the history window's header (the account pill, Settings,
// the three appearance buttons and More), and each shows the focus ring while it has the
// keys, in Native Light, Native Dark, a curated theme and Arabic. With
// KELMAR_HEADER_SNAPSHOTS set to a folder, a picture of the header with each button
// focused is saved there.
#include "account-views/clipboard_account_pill.h"
#include "account/clipboard_account_service.h"
#include "app/clipboard_header_bar.h"
#include "app/clipboard_main_content_view.h"
#include "app/clipboard_main_window.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_model.h"
#include "platform/keychain.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "translations/clipboard_l10n.h"

#include "support/await_task.h"
#include "support/settled_surface.h"
#include "support/temporary_home.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace kelmar {
namespace {

// One parameter: name labels failures and the strip's file name, and the rest is stored into
// settings.
struct HeaderLook {
    const char* name;
    const char* mode;
    const char* curated;
    const char* language;
};

// Failures name the look, not its bytes.
void PrintTo(const HeaderLook& look, std::ostream* out)
{
    *out << look.name;
}


// Four looks; the curated one uses Crimson Rose and the Arabic one is light.
const HeaderLook headerLooks[] = {{"native-light", "Native Light", "", "en"},
                                  {"native-dark", "Native Dark", "", "en"},
                                  {"curated", "Curated", "Crimson Rose", "en"},
                                  {"arabic", "Native Light", "", "ar"}};

// The pixels of two pictures of one place that differ plainly.
int plainlyDifferent(const QImage& a, const QImage& b)
{
    // Only the area both images cover is compared.
    int count = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            // Counts a pixel when the summed channel differences reach 80. For example,
            // (200,200,200) against (170,170,170) sums to 90 and counts; against (180,180,180) it
            // sums to 60 and does not.
            if (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) >= 80)
                ++count;
        }
    return count;
}

class HeaderFocus : public ::testing::TestWithParam<HeaderLook> {};

TEST_P(HeaderFocus, TabReachesEveryHeaderButtonAndEachShowsTheRing)
{
    ClipboardL10n::install();
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setBool(QLatin1String(Settings::copySound.name), false);
    defaults.setBool(QStringLiteral("clipboard.onboarding.completed"), true);
    defaults.setString(QStringLiteral("clipboard.theme.mode"), QString::fromLatin1(GetParam().mode));
    defaults.setString(QStringLiteral("clipboard.theme.curated"), QString::fromLatin1(GetParam().curated));
    defaults.setString(QStringLiteral("clipboard.language"), QString::fromLatin1(GetParam().language));
    defaults.setString(QLatin1String(Settings::vendorOrigin.name), QStringLiteral("https://127.0.0.1:9"));
    // The service keeps its files under the temporary home and its secrets in memory; its URL
    // opener does nothing.
    ClipboardAccountService service(ClipboardAccountService::Dependencies{
        QDir(testing::TemporaryHome::path()).filePath(QStringLiteral("header-focus")), std::make_shared<InMemoryKeychain>(),
        &defaults, [](const QUrl&, const std::function<void()>&) {}});
    // The account is started and awaited before any pill is built on it.
    testing::awaitTask(service.account().start(false));
    ClipboardMainContentServices services;
    // The factory captures the service by reference, so every pill must be gone before the service
    // is destroyed.
    services.makeAccountPill = [&service](std::function<void()> open, QWidget* parent) -> QWidget* {
        return new ClipboardAccountPill(service.account(), std::move(open), parent);
    };
    ClipboardMainContentView::setServices(std::move(services));
    ClipboardModel model;
    model.add(ClipboardKind::text, QStringLiteral("alpha one"), QByteArray("alpha one"), QStringLiteral("txt"));

    {
        // The window lives in this block so it is destroyed before the services are reset and the
        // service goes away.
        ClipboardMainWindow window([&model] { return new ClipboardMainContentView(model, nullptr); });
        window.resize(1000, 700);
        window.show();
        // The window must be active for the Tab key clicks to move focus within it.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ASSERT_TRUE(testing::waitUntilSettled(window));
        auto* root = static_cast<ClipboardMainContentView*>(window.centralWidget());
        ClipboardHeaderBar* header = root->headerBar();
        ASSERT_NE(header, nullptr);
        // Focus starts in the search field, outside the header, so the resting picture shows no
        // ring on any header button.
        root->historyView()->searchField()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(testing::waitUntilSettled(window));
        const QImage resting = header->grab().toImage();

        QList<QWidget*> reached;
        // Seven rows: the resting header and then one for each of the six buttons in the order
        // reached. The magenta fill shows in any row left empty.
        QImage strip(resting.width(), resting.height() * 7, QImage::Format_RGB32);
        strip.fill(Qt::magenta);
        QPainter painter(&strip);
        painter.drawImage(0, 0, resting);
        // At most 60 presses; the loop stops early once six distinct header widgets have had
        // focus.
        for (int press = 0; press < 60 && reached.size() < 6; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_TRUE(testing::waitUntilSettled(window));
            QWidget* focused = QApplication::focusWidget();
            // Focus outside the header, or on a button already reached (Tab wrapping round), is
            // skipped without a picture.
            if (!focused || !header->isAncestorOf(focused) || reached.contains(focused))
                continue;
            reached << focused;
            const QImage shown = header->grab().toImage();
            // The first button reached goes into row 1, under the resting row 0.
            painter.drawImage(0, resting.height() * static_cast<int>(reached.size()), shown);
            // Around the button, the ring: the header differs plainly there and only there.
            const QRect place = QRect(focused->mapTo(header, QPoint(0, 0)), focused->size()).adjusted(-3, -3, 3, 3);
            const int aroundIt = plainlyDifferent(resting.copy(place), shown.copy(place));
            // A 32 × 28 button, for example, needs at least 60 plainly different pixels around it.
            EXPECT_GE(aroundIt, focused->width() + focused->height())
                << GetParam().name << ": " << focused->accessibleName().toStdString() << " shows no focus";
        }
        painter.end();
        const QStringList names = [&] {
            QStringList list;
            for (const QWidget* widget : reached)
                list << widget->accessibleName();
            return list;
        }();
        // The account pill, Settings, the three appearance buttons and More make six.
        EXPECT_EQ(reached.size(), 6) << GetParam().name << ": Tab reached " << names.join(QStringLiteral(", ")).toStdString();
        if (const QString folder = qEnvironmentVariable("KELMAR_HEADER_SNAPSHOTS"); !folder.isEmpty()) {
            QDir().mkpath(folder);
            strip.save(QDir(folder).filePath(QStringLiteral("header-focus-%1.png").arg(QString::fromLatin1(GetParam().name))));
        }
    }
    // Cleared so later windows build without the pill factory, which refers to the service about
    // to be destroyed.
    ClipboardMainContentView::setServices({});
    defaults.setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Native System"));
    defaults.setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
}

INSTANTIATE_TEST_SUITE_P(Looks, HeaderFocus, ::testing::ValuesIn(headerLooks),
                         [](const ::testing::TestParamInfo<HeaderLook>& info) {
                             return QString::fromLatin1(info.param.name).remove(QLatin1Char('-')).toStdString();
                         });

} // namespace
} // namespace kelmar
