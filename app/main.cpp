// Kelmar Clipboard: the clipboard-history application that lives in the system tray.
//
//   KelmarClipboard [--clipboard-background-launch] [--show-clipboard-popover] [URL...]
//
// Only one instance runs per user. A second start hands its request (come forward, or
// the URLs it was given) to the running instance and ends before it touches the history.
#include "account-views/clipboard_account_footer_button.h"
#include "account-views/clipboard_account_pill.h"
#include "account/clipboard_account_service.h"
#include "account-views/clipboard_account_sheet.h"
#include "account-views/clipboard_drive_summary.h"
#include "account-views/clipboard_kelmar_account_settings.h"
#include "account-views/clipboard_onboarding_account_card.h"
#include "app/clipboard_app_delegate.h"
#include "app/clipboard_app_services.h"
#include "app/clipboard_launch_options.h"
#include "app/clipboard_main_content_view.h"
#include "app/kelmar_clipboard_app.h"
#include "appearance/clipboard_application_style.h"
#include "drive-views/clipboard_google_backup_settings.h"
#include "drive/clipboard_google_drive_sync.h"
#include "drive-views/clipboard_onboarding_drive_card.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_folder_dialog.h"
#include "history/clipboard_shared_model.h"
#include "history/clipboard_sync_scheduler.h"
#include "translations/clipboard_l10n.h"
#include "onboarding/clipboard_onboarding_view.h"
#include "platform/app_bundle.h"
#include "platform/desktop_integration.h"
#include "platform/durable_file.h"
#include "platform/freed_memory_wipe.h"
#include "platform/log_categories.h"
#include "platform/log_destination.h"
#include "platform/single_instance.h"
#include "platform/user_defaults.h"
#include "settings/clipboard_settings_sheet.h"
#include "platform/termination_signals.h"
#include "settings/clipboard_launch_preferences.h"
#include "settings/clipboard_settings_services.h"
#include "settings/clipboard_tools_summary.h"
#include "updates-views/clipboard_updates_section.h"
#include "updates-views/companion_tools_bridge.h"
#include "updates/tool_store.h"
#include "widgets/clipboard_file_folder_dialog.h"

#include <QApplication>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace {

// Launch at login starts and stops the watchdog and waits for it, so it runs on a pool
// thread; at launch and after the first-run guide its status text is of no use.
void applyLaunchPreferencesInBackground()
{
    (void)QtConcurrent::run([] { (void)kelmar::ClipboardLaunchPreferences::apply(); });
}

// The General settings' switch shows the status text of each run.
kelmar::ClipboardSettingsServices makeSettingsServices()
{
    kelmar::ClipboardSettingsServices services;
    services.applyLaunchPreferences = []() -> QCoro::Task<QString> {
        co_return co_await QtConcurrent::run([] { return kelmar::ClipboardLaunchPreferences::apply(); });
    };
    services.makeAccountSection = [](kelmar::ClipboardModel& model, QWidget* parent) -> QWidget* {
        return new kelmar::ClipboardKelmarAccountSettings(model, parent);
    };
    services.makeUpdatesSection = [](QWidget* parent, kelmar::ClipboardUpdateInstallError installError) -> QWidget* {
        return new kelmar::ClipboardUpdatesSection(kelmar::ToolStore::shared(), parent, std::move(installError));
    };
    services.loadDriveIdentity = [] { (void)kelmar::ClipboardGoogleDriveSync::shared().connection().loadAccountIdentity(); };
    return services;
}

// The Add Tools section shows the companion-tools state through the tools summary and
// runs its actions; the summary follows each published change from the moment the update
// service exists (the launch task creates it).
kelmar::ToolStore& toolStore()
{
    kelmar::ToolStore& store = kelmar::ToolStore::shared();
    static const bool bridged = [&store] {
        if (kelmar::CompanionTools* tools = store.companionTools())
            kelmar::bridgeCompanionTools(*tools, kelmar::ClipboardToolsSummary::shared());
        return true;
    }();
    (void)bridged;
    return store;
}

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
    services.applyLaunchPreferences = applyLaunchPreferencesInBackground;
    services.checkForAppUpdateIfDue = []() -> QCoro::Task<void> {
        // Creating the service, then its start-up steps (an interrupted update, the
        // outcome of the last one), published before the due check may replace them.
        kelmar::ToolStore& store = toolStore();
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

// The first-run guide's account start and its account card; the card's form outlives
// each rebuild of the guide's last page.
kelmar::ClipboardOnboardingServices makeOnboardingServices()
{
    kelmar::ClipboardOnboardingServices services;
    services.startAccount = [] { (void)kelmar::ClipboardAccountService::shared().account().start(false); };
    auto form = std::make_shared<kelmar::ClipboardOnboardingAccountCard::FormState>();
    services.accountCardContent = [form](QWidget* parent, bool pageEntered) -> QWidget* {
        return new kelmar::ClipboardOnboardingAccountCard(kelmar::ClipboardAccountService::shared(), form, parent,
                                                          pageEntered);
    };
    services.driveCardContent = [](QWidget* parent) -> QWidget* {
        return new kelmar::ClipboardOnboardingDriveCard(kelmar::ClipboardDriveSummary::shared(),
                                                        kelmar::ClipboardSharedModel::shared(),
                                                        kelmar::UserDefaults::standard(), parent);
    };
    return services;
}

// The main window's root view and the first-run guide it shows until setup is complete.
// Run each time the main interface comes on screen: the account first (a second start
// does nothing), then the Drive address and storage for the account and Drive views.
QCoro::Task<void> restoreAccountThenLoadDriveIdentity()
{
    co_await kelmar::ClipboardAccountService::shared().account().start(false);
    kelmar::ClipboardDriveConnection& connection = kelmar::ClipboardGoogleDriveSync::shared().connection();
    // At launch the stored connection may still be being read; until then the engine
    // counts as not connected and would not ask.
    if (connection.isCheckingStoredConnection())
        co_await qCoro(&connection, &kelmar::ClipboardDriveConnection::storedConnectionChecked);
    co_await connection.loadAccountIdentity();
}

kelmar::ClipboardMainContentServices makeMainContentServices()
{
    kelmar::ClipboardMainContentServices services;
    services.makeOnboardingView = [](kelmar::ClipboardModel& model, std::function<void()> onFinish) -> QWidget* {
        return new kelmar::ClipboardOnboardingView(model, std::move(onFinish), makeOnboardingServices());
    };
    services.applyLaunchPreferences = applyLaunchPreferencesInBackground;
    services.makeSettingsSheet = [](kelmar::ClipboardModel& model, const QString& section,
                                    std::function<void(const QString&)> setSection, std::function<void()> close) -> QWidget* {
        return new kelmar::ClipboardSettingsSheet(model, section, std::move(setSection), std::move(close));
    };
    services.makeAccountSheet = [](kelmar::ClipboardModel& model, std::function<void()> onDismiss) -> QWidget* {
        return new kelmar::ClipboardAccountSheet(model, std::move(onDismiss));
    };
    services.makeAccountPill = [](std::function<void()> open, QWidget* parent) -> QWidget* {
        return new kelmar::ClipboardAccountPill(kelmar::ClipboardAccountService::shared().account(), std::move(open), parent);
    };
    services.restoreAccountThenLoadDriveIdentity = restoreAccountThenLoadDriveIdentity;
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

// The account views show the Drive engine's state through the Drive summary and run its
// actions; the summary follows each published change.
void mirrorDriveIntoSummary()
{
    kelmar::ClipboardGoogleDriveSync& drive = kelmar::ClipboardGoogleDriveSync::shared();
    kelmar::ClipboardDriveSummary& summary = kelmar::ClipboardDriveSummary::shared();
    kelmar::ClipboardDriveConnection& connection = drive.connection();
    kelmar::ClipboardDriveActivity& activity = drive.activity();
    const auto publish = [&connection, &activity, &summary] {
        summary.setState({connection.isConnected(), activity.isSyncing(), activity.status(), connection.accountEmail(),
                          connection.pendingAccountEmail()});
    };
    for (auto signal : {&kelmar::ClipboardDriveConnection::isConnectedChanged, &kelmar::ClipboardDriveConnection::accountEmailChanged,
                        &kelmar::ClipboardDriveConnection::pendingAccountChanged})
        QObject::connect(&connection, signal, &summary, publish);
    for (auto signal : {&kelmar::ClipboardDriveActivity::isSyncingChanged, &kelmar::ClipboardDriveActivity::statusChanged})
        QObject::connect(&activity, signal, &summary, publish);
    kelmar::ClipboardDriveSummary::Actions actions;
    // A sign-in from the account views is followed by a first round with the history.
    actions.connect = [&connection] { connection.connectAccount(&kelmar::ClipboardSharedModel::shared()); };
    // The round runs on as its own task; the history model lives as long as the process.
    actions.syncNow = [&drive](kelmar::ClipboardModel& model) { (void)drive.round().syncNow(model); };
    actions.scheduleSync = [&drive](kelmar::ClipboardModel& model) { drive.round().scheduleSync(model); };
    actions.makeBackupSettings = [](kelmar::ClipboardModel& model, QWidget* parent) -> QWidget* {
        return new kelmar::ClipboardGoogleBackupSettings(model, parent);
    };
    actions.loadAccountIdentity = [&connection] { (void)connection.loadAccountIdentity(); };
    actions.confirmAccount = [&connection] { connection.confirmAccount(); };
    actions.declineAccount = [&connection] { connection.declineAccount(); };
    summary.setActions(std::move(actions));
    publish();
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
    kelmar::ClipboardFolderDialog::setStandardFactory(&kelmar::ClipboardFileFolderDialog::make);

    kelmar::KelmarClipboardApp app(makeServices(), options);
    kelmar::ClipboardMainContentView::setServices(makeMainContentServices());
    kelmar::ClipboardSettingsServices::setServices(makeSettingsServices());
    kelmar::ClipboardView::setAccountFooterFactory([](QWidget* parent) -> QWidget* {
        return new kelmar::ClipboardAccountFooterButton(kelmar::ClipboardAccountService::shared().account(),
                                                        kelmar::ClipboardDriveSummary::shared(), parent);
    });
    app.appDelegate().setMainContentFactory([] { return new kelmar::ClipboardMainContentView; });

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
        mirrorDriveIntoSummary();
    });
    instance->startServing();
    // The desktop entry, icon and URL handler: file work that the GUI thread does not wait for.
    (void)QtConcurrent::run(&kelmar::DesktopIntegration::registerRunningApplication);
    return app.appDelegate().runEventLoop();
}
