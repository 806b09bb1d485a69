// Every control the program shows, found by walking it (app/control_walk.h): the program
// is assembled as main() assembles it, with every optional part present (the account
// footer and pill, the tray panels, the phone-photo folder, a copy that waits for room so
// that Quit asks), and walked from its history window, its first-run guide and its tray
// panel. The first look presses everything to find the screens and checks the keys and
// where each window opens; every look checks Tab's order, the focus rings and the faded
// disabled controls. Nothing here names a screen: a screen added later is walked too.
//
// KELMAR_CONTROL_SNAPSHOTS=<folder> keeps a picture of every screen there (and of each
// control that fails, in both states); KELMAR_CONTROL_SCREENS=<pattern> checks only the
// screens whose name matches; KELMAR_CONTROL_LOOKS=<pattern> walks only those looks (and
// the first), KELMAR_CONTROL_ROOTS=<pattern> only from those roots; KELMAR_CONTROL_WALK_LOG
// tells each screen walked.
#include "account/clipboard_account_service.h"
#include "app/clipboard_app_delegate.h"
#include "app/clipboard_history_panel.h"
#include "app/clipboard_main_content_view.h"
#include "app/clipboard_main_window.h"
#include "app/control_walk.h"
#include "app/kelmar_clipboard_app.h"
#include "app/program/clipboard_program_assembly.h"
#include "appearance/clipboard_application_style.h"
#include "history/clipboard_model.h"
#include "history/clipboard_photo_access.h"
#include "history/clipboard_shared_model.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "settings/clipboard_settings_services.h"
#include "translations/clipboard_l10n.h"

#include "support/settled_surface.h"
#include "support/temporary_home.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>

namespace kelmar {
namespace {

struct WalkLook {
    const char* name;
    const char* mode;
    const char* curated;
    const char* language;
};

// The first look finds the screens; Arabic lays them out right to left.
const WalkLook walkLooks[] = {{"native-light", "Native Light", "", "en"},
                              {"native-dark", "Native Dark", "", "en"},
                              {"curated", "Curated", "Linear Midnight", "en"},
                              {"arabic", "Native Dark", "", "ar"}};

// The texts of the scratch history; the last one never reaches the disk (it waits for
// room), so that Quit asks first.
const char* const historyTexts[] = {"alpha one", "{\"name\": \"kelmar\", \"count\": 42}", "a pinned line of text"};
constexpr char waitingText[] = "a copy that waits for room on the disk";

QByteArray smallPicture()
{
    QImage image(64, 40, QImage::Format_RGB32);
    image.fill(QColor(0x3A, 0x7B, 0xD5));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The program as main() assembles it, with what it would do outside this process (open a
// browser, start the watchdog, ask the network) kept inside the test.
class WalkedProgram final {
public:
    WalkedProgram()
    {
        previousStyle_ = QApplication::style()->name();
        QApplication::setStyle(new ClipboardApplicationStyle);
        previousFlashTime_ = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0); // a caret that does not blink is in every picture or none
        ClipboardL10n::install();
        ClipboardAppDelegate::trayIsAvailable = [] { return true; };

        // A browser opened by a link or a sign-in opens nothing.
        const QString bin = QDir(testing::TemporaryHome::path()).filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        QFile opener(QDir(bin).filePath(QStringLiteral("xdg-open")));
        EXPECT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nexit 0\n");
        opener.close();
        opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        previousPath_ = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ':' + previousPath_);

        UserDefaults& defaults = UserDefaults::standard();
        defaults.setBool(QLatin1String(Settings::copySound.name), false);
        // Nothing answers there: the account and update screens never wait.
        for (const auto* origin : {&Settings::vendorOrigin, &Settings::identityOrigin, &Settings::googleAuthorizationEndpoint,
                                   &Settings::googleTokenEndpoint, &Settings::googleDriveBaseURL,
                                   &Settings::googleRevocationEndpoint})
            defaults.setString(QLatin1String(origin->name), QStringLiteral("https://127.0.0.1:9"));
        // The folder of phone photos exists, so the panels offer access to it.
        QDir().mkpath(ClipboardPhotoAccess::sharedPasteboardFolder());

        ClipboardModel& model = ClipboardSharedModel::shared();
        model.setHistoryFileWrite([](const QByteArray& plaintext, const QString& file,
                                     ClipboardSecureStorage::SessionKey& key) -> Expected<void, ClipboardSecureStorageError> {
            if (plaintext.contains(waitingText))
                return unexpected(ClipboardSecureStorageError::fileSystem(FileError{FileError::Step::write, ENOSPC, file}));
            return ClipboardSecureStorage::write(plaintext, file, key);
        });
        fillHistory();

        // Once for the process, as main() does after launch.
        static const bool mirrored = [] {
            ClipboardProgramAssembly::mirrorDriveIntoSummary();
            (void)ClipboardProgramAssembly::updateService();
            return true;
        }();
        (void)mirrored;
    }

    ~WalkedProgram()
    {
        closeEverything();
        app_.reset();
        ClipboardModel& model = ClipboardSharedModel::shared();
        model.setHistoryFileWrite([](const QByteArray& plaintext, const QString& file, ClipboardSecureStorage::SessionKey& key) {
            return ClipboardSecureStorage::write(plaintext, file, key);
        });
        (void)model.saveBeforeQuit();
        ClipboardMainContentView::setServices({});
        ClipboardSettingsServices::setServices({});
        ClipboardAppDelegate::trayIsAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
        qputenv("PATH", previousPath_);
        QApplication::setCursorFlashTime(previousFlashTime_);
        QApplication::setStyle(previousStyle_);
        UserDefaults::standard().setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Native System"));
        UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
    }

    // Starts the program afresh in a look.
    void start(const WalkLook& look)
    {
        closeEverything();
        app_.reset();
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setString(QStringLiteral("clipboard.theme.mode"), QString::fromLatin1(look.mode));
        defaults.setString(QStringLiteral("clipboard.theme.curated"), QString::fromLatin1(look.curated));
        defaults.setString(QStringLiteral("clipboard.language"), QString::fromLatin1(look.language));
        defaults.setBool(QStringLiteral("clipboard.onboarding.completed"), false);
        ClipboardAppDelegate::completeQuitRequested = false;
        ClipboardAppDelegate::menuOnlyLaunch = false;
        // The launch's own work outside this process is left out: launch at login, the
        // update check, the account callbacks.
        app_ = std::make_unique<KelmarClipboardApp>(ClipboardAppServices{}, ClipboardLaunchOptions{});
        ClipboardProgramAssembly::installViews(app_->appDelegate());
        ClipboardMainContentServices content = ClipboardMainContentView::services();
        content.applyLaunchPreferences = [] {};
        ClipboardMainContentView::setServices(std::move(content));
        ClipboardSettingsServices settings = ClipboardSettingsServices::services();
        settings.applyLaunchPreferences = []() -> QCoro::Task<QString> { co_return QString(); };
        ClipboardSettingsServices::setServices(std::move(settings));
        app_->launch();
        closeEverything();
        base_ = defaults.dictionaryRepresentation();
    }

    // Every window closed, the settings and the history as the look began.
    void reset()
    {
        closeEverything();
        UserDefaults& defaults = UserDefaults::standard();
        const nlohmann::json now = defaults.dictionaryRepresentation();
        if (now != base_) {
            std::vector<std::pair<QString, std::optional<nlohmann::json>>> changes;
            for (auto it = now.begin(); it != now.end(); ++it)
                if (!base_.contains(it.key()))
                    changes.emplace_back(QString::fromStdString(it.key()), std::nullopt);
            for (auto it = base_.begin(); it != base_.end(); ++it)
                changes.emplace_back(QString::fromStdString(it.key()), it.value());
            defaults.update(changes);
        }
        fillHistory();
        ClipboardAppDelegate::completeQuitRequested = false;
        // A browser sign-in the last press started waits no more.
        ClipboardAccountService& account = ClipboardAccountService::shared();
        account.setBrowserAuthActive(false);
        account.setBrowserMessage(QString());
    }

    QWidget* openHistoryWindow(bool guide)
    {
        UserDefaults::standard().setBool(QStringLiteral("clipboard.onboarding.completed"), !guide);
        ClipboardMainWindow* window = app_->openWindowGroupWindow();
        window->resize(ClipboardMainWindow::defaultWidth, ClipboardMainWindow::defaultHeight);
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }

    QWidget* openTrayPanel()
    {
        ClipboardAppDelegate& delegate = app_->appDelegate();
        QWidget* panel = delegate.popover() ? delegate.popover()->panel() : nullptr;
        // A click on the icon just after a focus loss closed the panel is taken for the
        // one that closed it: the next click opens it.
        if (!panel || !testing::waitUntil([&delegate, panel] {
                if (!panel->isVisible())
                    delegate.toggleClipboardPopover(delegate.statusItem());
                return panel->isVisible();
            }, 5000))
            return nullptr;
        // The pointer rests on it, as after the click that opened it.
        QCursor::setPos(panel->geometry().center());
        EXPECT_TRUE(QTest::qWaitForWindowActive(panel));
        return panel;
    }

    KelmarClipboardApp& app() { return *app_; }

private:
    void closeEverything()
    {
        if (app_)
            app_->appDelegate().closeLinkedPanels();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                if (auto* dialog = qobject_cast<QDialog*>(window))
                    dialog->reject();
        for (ClipboardMainWindow* window : ClipboardMainWindow::all())
            delete window;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->windowType() == Qt::Popup)
                window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The scratch history: three texts (one pinned), a picture and a copy that waits.
    static void fillHistory()
    {
        ClipboardModel& model = ClipboardSharedModel::shared();
        const auto has = [&model](const QString& preview) {
            const auto& items = model.items();
            return std::any_of(items.begin(), items.end(), [&](const ClipboardRecord& item) { return item.preview == preview; });
        };
        if (!has(QStringLiteral("Picture")))
            model.add(ClipboardKind::image, QStringLiteral("Picture"), smallPicture(), QStringLiteral("png"));
        for (const char* text : historyTexts)
            if (!has(QString::fromUtf8(text)))
                model.add(ClipboardKind::text, QString::fromUtf8(text), QByteArray(text), QStringLiteral("txt"));
        for (const ClipboardRecord& item : model.items())
            if (item.preview == QLatin1String(historyTexts[2]) && !item.isPinned) {
                model.togglePin(item);
                break;
            }
        if (!has(QString::fromLatin1(waitingText)))
            model.add(ClipboardKind::text, QString::fromLatin1(waitingText), QByteArray(waitingText), QStringLiteral("txt"));
    }

    std::unique_ptr<KelmarClipboardApp> app_;
    nlohmann::json base_;
    QString previousStyle_;
    int previousFlashTime_ = 0;
    QByteArray previousPath_;
};

TEST(ControlWalk, EveryControlOfEveryScreenTheProgramShows)
{
    WalkedProgram program;
    std::vector<testing::ControlWalkRoot> roots{
        {QStringLiteral("history window"), [&program] { return program.openHistoryWindow(false); }},
        {QStringLiteral("first-run guide"), [&program] { return program.openHistoryWindow(true); }},
        {QStringLiteral("tray panel"), [&program] { return program.openTrayPanel(); }}};
    if (const QString only = qEnvironmentVariable("KELMAR_CONTROL_ROOTS"); !only.isEmpty())
        std::erase_if(roots, [&only](const testing::ControlWalkRoot& root) { return !root.name.contains(QRegularExpression(only)); });
    testing::ControlWalk walk(std::move(roots), [&program] { program.reset(); });
    walk.setSnapshotFolder(qEnvironmentVariable("KELMAR_CONTROL_SNAPSHOTS"));
    walk.setScreenFilter(qEnvironmentVariable("KELMAR_CONTROL_SCREENS"));
    const QString onlyLooks = qEnvironmentVariable("KELMAR_CONTROL_LOOKS");
    bool first = true;
    for (const WalkLook& look : walkLooks) {
        if (!first && !onlyLooks.isEmpty() && !QString::fromLatin1(look.name).contains(QRegularExpression(onlyLooks)))
            continue;
#if defined(KELMAR_SANITIZER_RUNTIME)
        // Under the sanitizers the walk that finds the screens and presses every control
        // runs the code the other looks would run again; they only draw it otherwise.
        if (!first)
            break;
#endif
        SCOPED_TRACE(look.name);
        QElapsedTimer timer;
        timer.start();
        program.start(look);
        testing::ControlWalkChecks checks;
        checks.discovers = first;
        checks.keys = first;
        walk.walk(QString::fromLatin1(look.name), checks);
        if (first)
            std::cout << "The walk found " << walk.coverage().toStdString();
        std::cout << look.name << ": " << timer.elapsed() << " ms\n";
        first = false;
    }
}

} // namespace
} // namespace kelmar
