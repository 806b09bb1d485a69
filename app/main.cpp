// Kelmar Clipboard: the clipboard-history application that lives in the system tray.
//
//   KelmarClipboard [--clipboard-background-launch] [--show-clipboard-popover] [URL...]
//
// Only one instance runs per user. A second start hands its request (come forward, or
// the URLs it was given) to the running instance and ends before it touches the history.
#include "account/clipboard_account_service.h"
#include "app/clipboard_app_delegate.h"
#include "app/clipboard_app_services.h"
#include "app/clipboard_launch_options.h"
#include "app/kelmar_clipboard_app.h"
#include "app/program/clipboard_program_assembly.h"
#include "appearance/clipboard_application_style.h"
#include "drive/clipboard_google_drive_sync.h"
#include "history/clipboard_shared_model.h"
#include "history/clipboard_sync_scheduler.h"
#include "platform/app_bundle.h"
#include "platform/desktop_integration.h"
#include "platform/durable_file.h"
#include "platform/freed_memory_wipe.h"
#include "platform/log_categories.h"
#include "platform/log_destination.h"
#include "platform/single_instance.h"
#include "platform/termination_signals.h"
#include "translations/clipboard_l10n.h"
#include "updates/tool_store.h"

#include <QApplication>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace {

#ifdef KELMAR_TEST_BUILD
// Test builds only: the end-to-end update test reads the outcome of the last update from
// a file named by KELMAR_TEST_UPDATE_STATUS_FILE once the start-up steps are done, and with
// KELMAR_TEST_INSTALL_OFFERED_UPDATE set the offered update is downloaded and installed
// as the Updates section would after a confirmation. Release builds have no such switches.
void reportUpdateOutcomeForTests(const kelmar::ToolStore& store)
{
    const QString path = qEnvironmentVariable("KELMAR_TEST_UPDATE_STATUS_FILE");
    if (!path.isEmpty())
        (void)kelmar::writeFileAtomically(path, store.appUpdateMessageText().toUtf8());
}

QCoro::Task<void> installOfferedUpdateForTests(kelmar::ToolStore& store)
{
    // Only a start that found no earlier update to report installs; a restored build waits.
    if (!qEnvironmentVariableIsSet("KELMAR_TEST_INSTALL_OFFERED_UPDATE") || !store.availableAppUpdate()
        || store.appUpdateMessageText().startsWith(QStringLiteral("The update did not complete")))
        co_return;
    co_await store.downloadAppUpdate();
    if (store.pendingAppUpdate())
        (void)co_await store.installDownloadedAppUpdate();
}
#endif

kelmar::ClipboardAppServices makeServices()
{
    kelmar::ClipboardAppServices services;
    services.applyLaunchPreferences = kelmar::ClipboardProgramAssembly::applyLaunchPreferencesInBackground;
    services.checkForAppUpdateIfDue = []() -> QCoro::Task<void> {
        // Creating the service, then its start-up steps (an interrupted update, the
        // outcome of the last one), published before the due check may replace them.
        kelmar::ToolStore& store = kelmar::ClipboardProgramAssembly::updateService();
        co_await store.finishStartUp();
#ifdef KELMAR_TEST_BUILD
        reportUpdateOutcomeForTests(store);
#endif
        co_await store.checkForAppUpdateIfDue();
#ifdef KELMAR_TEST_BUILD
        co_await installOfferedUpdateForTests(store);
#endif
    };
    services.isPendingAccountCallback = [](const QString& url) {
        return kelmar::ClipboardAccountService::shared().isPendingCallback(url);
    };
    services.receiveAccountCallback = [](QString url) -> QCoro::Task<void> {
        co_await kelmar::ClipboardAccountService::shared().receive(url);
    };
    return services;
}

QCoro::Task<void> restoreAccount()
{
    kelmar::ClipboardAccountService& service = kelmar::ClipboardAccountService::shared();
    co_await service.account().start(false);
#ifdef KELMAR_TEST_BUILD
    // Test builds only: end-to-end tests start a browser sign-in the way the account
    // views will, once the restore is done. Release builds have no such switch.
    if (qEnvironmentVariableIsSet("KELMAR_TEST_BROWSER_SIGN_IN"))
        service.browserSignIn(std::nullopt);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    // Started by the watchdog or at login, the program has nowhere to print: its log goes
    // to the journal or its log file from the first message on.
    kelmar::LogDestination::install("KelmarClipboard");

    // Links the wiping of every freed block into this program (freed_memory_wipe.h): a copy
    // deleted or cleared from the history is not left readable in the heap.
    (void)kelmar::FreedMemoryWipe::isOn();

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const kelmar::ClipboardLaunchOptions options = kelmar::ClipboardLaunchOptions::parse(arguments);
#ifdef KELMAR_TEST_BUILD
    // Test builds only: the end-to-end update test counts every start of the program (and
    // who asked for it) through a file named by KELMAR_TEST_LAUNCH_LOG.
    if (const QString log = qEnvironmentVariable("KELMAR_TEST_LAUNCH_LOG"); !log.isEmpty()) {
        QFile file(log);
        if (file.open(QIODevice::Append))
            file.write((QString::number(QCoreApplication::applicationPid()) + QLatin1Char(' ') + arguments.join(QLatin1Char(' '))
                        + QLatin1Char('\n'))
                           .toUtf8());
    }
#endif

    // First thing: become the one instance, or hand the request over and end.
    auto claim = kelmar::SingleInstance::claimOrForward(kelmar::SingleInstance::defaultFolder(), options.handOverMessage());
    if (const auto* error = std::get_if<kelmar::SingleInstanceError>(&claim)) {
        qCCritical(kelmar::lcApp).noquote() << error->description();
        return 1;
    }
    if (std::holds_alternative<kelmar::SingleInstance::Forwarded>(claim))
        return 0;
    qCInfo(kelmar::lcApp).noquote() << (options.backgroundLaunch ? "Kelmar Clipboard started in the background."
                                                                 : "Kelmar Clipboard started.");
    std::unique_ptr<kelmar::SingleInstance> instance = std::move(std::get<kelmar::SingleInstance::Claimed>(claim).instance);

    // Native Wayland clients cannot watch the clipboard in the background: in a Wayland
    // session the application runs on XWayland, and only falls back to Wayland without it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
    QApplication application(argc, argv);
    QApplication::setStyle(new kelmar::ClipboardApplicationStyle);
    QApplication::setApplicationName(QStringLiteral("Kelmar Clipboard"));
    QApplication::setOrganizationDomain(QStringLiteral("kelmar.com"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.kelmar.clipboard"));
    QApplication::setQuitOnLastWindowClosed(false);
    kelmar::ClipboardL10n::install();

    kelmar::KelmarClipboardApp app(makeServices(), options);
    kelmar::ClipboardProgramAssembly::installViews(app.appDelegate());

    // The end of the session or of the process: a complete quit; unless the update
    // installer is ending the program, which the watchdog must make up for if it fails.
    QObject::connect(&kelmar::TerminationSignals::install(), &kelmar::TerminationSignals::received, &app, [](int signalNumber) {
        static const std::optional<QString> applicationFolder = kelmar::AppBundle::containingRunningProgram();
        kelmar::ClipboardAppDelegate::terminate(kelmar::ClipboardAppDelegate::reasonForSignal(signalNumber, applicationFolder));
    });
    QObject::connect(instance.get(), &kelmar::SingleInstance::messageReceived, &app,
                     [&app](const kelmar::SingleInstanceMessage& message) { app.handle(message); });
    // An instance that is ending takes no more requests; a new start waits for it to go.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, instance.get(), &kelmar::SingleInstance::stopServing);

    // The update hand-over asks for an ordinary quit: the shell stays in the tray until the
    // update installer ends the process.
    kelmar::ToolStore::setApplicationTerminationRequest([] { kelmar::ClipboardAppDelegate::terminate(); });
    // The Drive engine starts with the program (checking the stored connection in the
    // background) and is asked for a debounced sync after every history save.
    kelmar::ClipboardSyncScheduler::registerScheduler(&kelmar::ClipboardGoogleDriveSync::shared().round());
    // Back from the browser sign-in, the user finds the history windows in front.
    QObject::connect(&kelmar::ClipboardGoogleDriveSync::shared().connection(), &kelmar::ClipboardDriveConnection::userReturnedFromBrowser,
                     &app.appDelegate(), &kelmar::ClipboardAppDelegate::bringHistoryWindowsForward);
    app.launch();
    // After launch, so that the settings outlive the handler.
    std::atexit(&kelmar::ClipboardAppDelegate::processWillExit);
    // The saved account comes back in the background (restore only; nothing is synced).
    QTimer::singleShot(0, &app, [] {
        restoreAccount();
        kelmar::ClipboardProgramAssembly::mirrorDriveIntoSummary();
    });
    instance->startServing();
    // The desktop entry, icon and URL handler: file work that the GUI thread does not wait for.
    (void)QtConcurrent::run(&kelmar::DesktopIntegration::registerRunningApplication);
    const int status = app.appDelegate().runEventLoop();
    // The end has one deadline: what is still running in the background after it is left.
    if (!kelmar::ClipboardAppDelegate::finishBackgroundWorkWithinTheEnd(kelmar::ClipboardSharedModel::shared()))
        std::quick_exit(status);
    return status;
}
