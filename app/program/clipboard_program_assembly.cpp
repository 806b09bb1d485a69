/*
 * Wires the program's pieces together at start. It gives the window, settings, first-run guide and
 * history views factories and service tables, built here as function objects around the shared
 * account service, Drive sync and tool store. It also bridges the Drive engine's state into the
 * Drive summary. installViews only stores these hooks and has to run before windows are made.
 * mirrorDriveIntoSummary connects the engine's change signals and publishes the current state
 * once. updateService bridges the companion tools on its first call only.
 */
#include "app/program/clipboard_program_assembly.h"

#include "account-views/clipboard_account_footer_button.h"
#include "account-views/clipboard_account_pill.h"
#include "account-views/clipboard_account_sheet.h"
#include "account-views/clipboard_drive_summary.h"
#include "account-views/clipboard_kelmar_account_settings.h"
#include "account-views/clipboard_onboarding_account_card.h"
#include "account/clipboard_account_service.h"
#include "app/clipboard_app_delegate.h"
#include "app/clipboard_main_content_view.h"
#include "drive-views/clipboard_google_backup_settings.h"
#include "drive-views/clipboard_onboarding_drive_card.h"
#include "drive/clipboard_google_drive_sync.h"
#include "history-views/clipboard_view.h"
#include "history/clipboard_folder_dialog.h"
#include "history/clipboard_shared_model.h"
#include "onboarding/clipboard_onboarding_view.h"
#include "platform/user_defaults.h"
#include "settings/clipboard_launch_preferences.h"
#include "settings/clipboard_settings_services.h"
#include "settings/clipboard_settings_sheet.h"
#include "settings/clipboard_tools_summary.h"
#include "updates-views/companion_tools_bridge.h"
#include "updates-views/clipboard_updates_section.h"
#include "updates/tool_store.h"
#include "widgets/clipboard_file_folder_dialog.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

namespace kelmar::ClipboardProgramAssembly {
namespace {

// The General settings' switch shows the status text of each run.
ClipboardSettingsServices makeSettingsServices()
{
    ClipboardSettingsServices services;
    // The preferences are applied on a worker thread and the coroutine resumes with their status
    // text for the switch; applyLaunchPreferencesInBackground below drops that text instead.
    services.applyLaunchPreferences = []() -> QCoro::Task<QString> {
        co_return co_await QtConcurrent::run([] { return ClipboardLaunchPreferences::apply(); });
    };
    services.makeAccountSection = [](ClipboardModel& model, QWidget* parent) -> QWidget* {
        return new ClipboardKelmarAccountSettings(model, parent);
    };
    services.makeUpdatesSection = [](QWidget* parent, ClipboardUpdateInstallError installError) -> QWidget* {
        return new ClipboardUpdatesSection(ToolStore::shared(), parent, std::move(installError));
    };
    services.loadDriveIdentity = [] { (void)ClipboardGoogleDriveSync::shared().connection().loadAccountIdentity(); };
    return services;
}

// The first-run guide's account start and its account card; the card's form outlives
// each rebuild of the guide's last page.
ClipboardOnboardingServices makeOnboardingServices()
{
    ClipboardOnboardingServices services;
    services.startAccount = [] { (void)ClipboardAccountService::shared().account().start(false); };
    auto form = std::make_shared<ClipboardOnboardingAccountCard::FormState>();
    services.accountCardContent = [form](QWidget* parent, bool pageEntered) -> QWidget* {
        return new ClipboardOnboardingAccountCard(ClipboardAccountService::shared(), form, parent, pageEntered);
    };
    services.driveCardContent = [](QWidget* parent) -> QWidget* {
        return new ClipboardOnboardingDriveCard(ClipboardDriveSummary::shared(), ClipboardSharedModel::shared(),
                                                UserDefaults::standard(), parent);
    };
    return services;
}

// Run each time the main interface comes on screen: the account first (a second start
// does nothing), then the Drive address and storage for the account and Drive views.
QCoro::Task<void> restoreAccountThenLoadDriveIdentity()
{
    co_await ClipboardAccountService::shared().account().start(false);
    ClipboardDriveConnection& connection = ClipboardGoogleDriveSync::shared().connection();
    // At launch the stored connection may still be being read; until then the engine
    // counts as not connected and would not ask.
    if (connection.isCheckingStoredConnection())
        co_await qCoro(&connection, &ClipboardDriveConnection::storedConnectionChecked);
    co_await connection.loadAccountIdentity();
}

// The main window's root view and the first-run guide it shows until setup is complete.
ClipboardMainContentServices makeMainContentServices()
{
    ClipboardMainContentServices services;
    services.makeOnboardingView = [](ClipboardModel& model, std::function<void()> onFinish) -> QWidget* {
        // Each guide made calls makeOnboardingServices anew, so each guide gets its own account
        // form, shared only by the cards of that guide.
        return new ClipboardOnboardingView(model, std::move(onFinish), makeOnboardingServices());
    };
    // The same fire-and-forget function the app services use, so the main content starts the
    // preferences without waiting for a status.
    services.applyLaunchPreferences = applyLaunchPreferencesInBackground;
    services.makeSettingsSheet = [](ClipboardModel& model, const QString& section,
                                    std::function<void(const QString&)> setSection, std::function<void()> close) -> QWidget* {
        return new ClipboardSettingsSheet(model, section, std::move(setSection), std::move(close));
    };
    services.makeAccountSheet = [](ClipboardModel& model, std::function<void()> onDismiss) -> QWidget* {
        return new ClipboardAccountSheet(model, std::move(onDismiss));
    };
    services.makeAccountPill = [](std::function<void()> open, QWidget* parent) -> QWidget* {
        return new ClipboardAccountPill(ClipboardAccountService::shared().account(), std::move(open), parent);
    };
    services.restoreAccountThenLoadDriveIdentity = restoreAccountThenLoadDriveIdentity;
    return services;
}

} // namespace

// The future and the status text are dropped, so callers cannot learn the outcome or wait for it.
void applyLaunchPreferencesInBackground()
{
    (void)QtConcurrent::run([] { (void)ClipboardLaunchPreferences::apply(); });
}

ToolStore& updateService()
{
    ToolStore& store = ToolStore::shared();
    // A function-local static is initialised only once. The bridge is therefore set up on the
    // first call, and never if the store has no companion tools at that moment. Later calls just
    // return the store.
    static const bool bridged = [&store] {
        if (CompanionTools* tools = store.companionTools())
            bridgeCompanionTools(*tools, ClipboardToolsSummary::shared());
        return true;
    }();
    (void)bridged;
    return store;
}

void installViews(ClipboardAppDelegate& delegate)
{
    // Every setter here only stores a factory or services table. main calls installViews before
    // app.launch, so the first window can already use them.
    ClipboardFolderDialog::setStandardFactory(&ClipboardFileFolderDialog::make);
    ClipboardMainContentView::setServices(makeMainContentServices());
    ClipboardSettingsServices::setServices(makeSettingsServices());
    ClipboardView::setAccountFooterFactory([](QWidget* parent) -> QWidget* {
        return new ClipboardAccountFooterButton(ClipboardAccountService::shared().account(), ClipboardDriveSummary::shared(),
                                                parent);
    });
    // Each call of this factory builds a new content view.
    delegate.setMainContentFactory([] { return new ClipboardMainContentView; });
}

void mirrorDriveIntoSummary()
{
    ClipboardGoogleDriveSync& drive = ClipboardGoogleDriveSync::shared();
    ClipboardDriveSummary& summary = ClipboardDriveSummary::shared();
    ClipboardDriveConnection& connection = drive.connection();
    ClipboardDriveActivity& activity = drive.activity();
    // publish gathers the five values into one summary state. Its references must outlive the
    // connections; with summary as the context object, each connection also ends when summary is
    // destroyed.
    const auto publish = [&connection, &activity, &summary] {
        summary.setState({connection.isConnected(), activity.isSyncing(), activity.status(), connection.accountEmail(),
                          connection.pendingAccountEmail()});
    };
    // Every change signal republishes the whole state, not the changed field, so each update
    // carries all five current values.
    for (auto signal : {&ClipboardDriveConnection::isConnectedChanged, &ClipboardDriveConnection::accountEmailChanged,
                        &ClipboardDriveConnection::pendingAccountChanged})
        QObject::connect(&connection, signal, &summary, publish);
    for (auto signal : {&ClipboardDriveActivity::isSyncingChanged, &ClipboardDriveActivity::statusChanged})
        QObject::connect(&activity, signal, &summary, publish);
    ClipboardDriveSummary::Actions actions;
    // A sign-in from the account views is followed by a first round with the history.
    actions.connect = [&connection] { connection.connectAccount(&ClipboardSharedModel::shared()); };
    // The round runs on as its own task; the history model lives as long as the process.
    actions.syncNow = [&drive](ClipboardModel& model) { (void)drive.round().syncNow(model); };
    actions.scheduleSync = [&drive](ClipboardModel& model) { drive.round().scheduleSync(model); };
    actions.makeBackupSettings = [](ClipboardModel& model, QWidget* parent) -> QWidget* {
        return new ClipboardGoogleBackupSettings(model, parent);
    };
    actions.loadAccountIdentity = [&connection] { (void)connection.loadAccountIdentity(); };
    actions.confirmAccount = [&connection] { connection.confirmAccount(); };
    actions.declineAccount = [&connection] { connection.declineAccount(); };
    summary.setActions(std::move(actions));
    // The signals only report later changes, so the present state is published once by hand. A
    // second call of mirrorDriveIntoSummary would connect every signal twice.
    publish();
}

} // namespace kelmar::ClipboardProgramAssembly
