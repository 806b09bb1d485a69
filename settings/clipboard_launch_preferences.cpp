#include "settings/clipboard_launch_preferences.h"

#include "platform/app_bundle.h"
#include "platform/atomic_rename.h"
#include "platform/desktop_entry.h"
#include "platform/durable_file.h"
#include "platform/launch_agent.h"
#include "platform/log_categories.h"
#include "platform/message_format.h"
#include "platform/paths.h"
#include "platform/posix_error.h"
#include "platform/program_location.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "platform/uuid_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <mutex>

namespace kelmar {
namespace {

// Older ways this program was started at login, retired by every complete apply: an
// entry for the application itself, one for the watchdog under its own identifier, and an
// earlier agent name. They are moved aside, never deleted.
const char* const retiredEntryNames[] = {
    "com.kelmar.clipboard.desktop",
    "com.kelmar.clipboard.watchdog.desktop",
    "com.kelmar.clipboard.startup.desktop",
};

std::mutex& applyMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The configuration string of the last complete apply in this process.
std::optional<QString>& appliedConfiguration()
{
    static std::optional<QString> configuration;
    return configuration;
}

QString failureText(const QString& description)
{
    return englishMessage(QStringLiteral("Could not update automatic launch: %@"), description);
}

QString entryFileName() { return QLatin1String(ClipboardLaunchPreferences::label) + QStringLiteral(".desktop"); }

// Renames a file to a fresh name in the same folder; the description of what failed, if anything.
std::optional<QString> moveAside(const QString& path, const QString& newName)
{
    const QString target = QFileInfo(path).path() + QLatin1Char('/') + newName;
    if (const auto moved = renameWithoutReplacing(path, target); !moved)
        return englishMessage("The file “%@” could not be moved aside: %@.", path, moved.error().text());
    return std::nullopt;
}

std::optional<QString> retireOlderEntries(const QString& agentsFolder)
{
    for (const char* name : retiredEntryNames) {
        const QString path = agentsFolder + QLatin1Char('/') + QLatin1String(name);
        if (!pathEntryExists(path))
            continue;
        QString base = QLatin1String(name);
        base.chop(8); // ".desktop": the moved file is no entry any more
        if (auto failed = moveAside(path, base + QStringLiteral(".retired-") + uuidText(QUuid::createUuid())))
            return failed;
        qCInfo(lcSettings) << "retired an older autostart entry" << name;
    }
    return std::nullopt;
}

QString applyEnabled(const ClipboardLaunchPreferences::Environment& environment, const QString& entryPath)
{
    const QString program = environment.bundlePath + QLatin1Char('/') + QLatin1String(ClipboardLaunchPreferences::watchdogRelativePath);
    auto entry = ClipboardLaunchPreferences::agentEntry(program);
    if (!entry)
        return ClipboardLaunchPreferences::unsafePathText;
    if (!pathEntryExists(program))
        return ClipboardLaunchPreferences::watchdogMissingText;
    // Whoever can change a folder on the path could have their program started at login.
    if (const auto changeable = ProgramLocation::changeableByOthers(program)) {
        qCWarning(lcSettings) << "launch at login: other users can change" << *changeable << "so the login item was left as it is";
        return ClipboardLaunchPreferences::changeableByOthersText;
    }
    if (program.contains(QLatin1Char('%'))) {
        const QString folder = environment.launchersFolder.isEmpty()
            ? applicationSupportDirectory() + QLatin1Char('/') + QLatin1String(applicationDomain) + QStringLiteral("/Launchers")
            : environment.launchersFolder;
        const auto launcher = ProgramLocation::pathWithoutPercent(program, folder);
        if (!launcher)
            return failureText(launcher.error());
        entry = ClipboardLaunchPreferences::agentEntry(*launcher);
        if (!entry)
            return ClipboardLaunchPreferences::unsafePathText;
    }
    if (const auto created = createPrivateFolder(environment.agentsFolder); !created)
        return failureText(created.error().description());

    const auto current = readWholeFile(entryPath);
    const bool rewritten = !current || *current != *entry;
    if (rewritten) {
        if (const auto written = writeFileAtomically(entryPath, *entry); !written)
            return failureText(written.error().description());
    }

    // The agent is current when the entry stayed as it was, it was started for this
    // build, and the watchdog it names runs. A rewritten entry (the folder moved) always
    // replaces the running watchdog, so it never keeps watching from the old place.
    // Read as stored, not through the fallback: a build without a version ("") must not
    // match a key that was never written.
    const auto startedVersion = environment.defaults.stringValue(Settings::key(Settings::userStartupVersion));
    if (!rewritten && startedVersion == environment.bundleVersion
        && environment.agent.print(entryPath))
        return ClipboardLaunchPreferences::onText;

    (void)environment.agent.bootout(entryPath); // a watchdog still running is caught by bootstrap
    switch (environment.agent.bootstrap(entryPath)) {
    case LaunchAgentControl::Start::running:
        break;
    case LaunchAgentControl::Start::programMissing:
        return ClipboardLaunchPreferences::watchdogMissingText;
    case LaunchAgentControl::Start::failed:
        return ClipboardLaunchPreferences::registrationFailedText;
    }
    Settings::write(environment.defaults, Settings::userStartupVersion, environment.bundleVersion);
    return ClipboardLaunchPreferences::onText;
}

QString disabledEntryPrefix() { return QLatin1String(ClipboardLaunchPreferences::label) + QStringLiteral(".disabled-"); }

// Only the entry set aside last is kept: turning the switch off and on again must not
// fill the autostart folder. Only names of exactly our own pattern are touched.
void removeOlderDisabledEntries(const QString& agentsFolder, const QString& kept)
{
    const QString prefix = disabledEntryPrefix();
    const QStringList names = QDir(agentsFolder).entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (name == kept || !parseUuidText(name.mid(prefix.size())))
            continue;
        if (QFile::remove(agentsFolder + QLatin1Char('/') + name))
            qCInfo(lcSettings) << "removed an older set-aside autostart entry" << name;
        else
            qCWarning(lcSettings) << "could not remove the older set-aside autostart entry" << name;
    }
}

QString applyDisabled(const ClipboardLaunchPreferences::Environment& environment, const QString& entryPath)
{
    const LaunchAgentControl::Stop stop = environment.agent.bootout(entryPath);
    // The entry goes aside even when the watchdog would not stop, so it does not start at
    // the next login; "off" is said only once it really stopped.
    if (pathEntryExists(entryPath)) {
        const QString aside = disabledEntryPrefix() + uuidText(QUuid::createUuid());
        if (auto failed = moveAside(entryPath, aside))
            return failureText(*failed);
        removeOlderDisabledEntries(environment.agentsFolder, aside);
    }
    if (stop == LaunchAgentControl::Stop::stillRunning)
        return ClipboardLaunchPreferences::watchdogStillRunningText;
    return ClipboardLaunchPreferences::offText;
}

} // namespace

const QString ClipboardLaunchPreferences::firstRunText =
    KELMAR_MESSAGE("Finish first-run setup before enabling automatic launch.");
const QString ClipboardLaunchPreferences::onText =
    KELMAR_MESSAGE("The app opens at login and returns to the system tray after a forced quit.");
const QString ClipboardLaunchPreferences::offText = KELMAR_MESSAGE("Automatic launch and recovery after a forced quit are off.");
const QString ClipboardLaunchPreferences::registrationFailedText =
    KELMAR_MESSAGE("Could not update automatic launch: the autostart entry could not be written.");
const QString ClipboardLaunchPreferences::watchdogMissingText =
    KELMAR_MESSAGE("Could not update automatic launch: the watchdog program is missing from the application folder.");
const QString ClipboardLaunchPreferences::watchdogStillRunningText =
    KELMAR_MESSAGE("Could not update automatic launch: the running watchdog did not stop.");
const QString ClipboardLaunchPreferences::unsafePathText =
    KELMAR_MESSAGE("Could not update automatic launch: the application folder's path contains control characters.");
const QString ClipboardLaunchPreferences::changeableByOthersText =
    KELMAR_MESSAGE("Could not update automatic launch: other users can change a folder on the application's path.");

ClipboardLaunchPreferences::Environment ClipboardLaunchPreferences::runningEnvironment()
{
    static XdgLaunchAgentControl agent;
    Environment environment{UserDefaults::standard(), agent, {}, {}, configDirectory() + QStringLiteral("/autostart")};
    if (const auto bundle = AppBundle::containingRunningProgram()) {
        environment.bundlePath = *bundle;
        if (const auto info = AppBundle::readInfo(*bundle))
            environment.bundleVersion = AppBundle::infoText(*info, AppBundle::versionKey).value_or(QString());
    } else {
        // A program outside an application folder: its own folder stands in for one.
        environment.bundlePath = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path();
    }
    return environment;
}

QString ClipboardLaunchPreferences::apply() { return apply(runningEnvironment()); }

QString ClipboardLaunchPreferences::apply(const Environment& environment)
{
    const std::lock_guard lock(applyMutex());
    UserDefaults& defaults = environment.defaults;
    if (!Settings::read(defaults, Settings::onboardingCompleted))
        return firstRunText;

    const bool enabled = Settings::read(defaults, Settings::launchAtLogin);
    const QString configuration = environment.bundlePath + QLatin1Char(':') + environment.bundleVersion
        + QLatin1Char(':') + (enabled ? QStringLiteral("true") : QStringLiteral("false"));
    if (appliedConfiguration() == configuration)
        return enabled ? onText : offText;

    if (auto failed = retireOlderEntries(environment.agentsFolder))
        return failureText(*failed);

    const QString entryPath = environment.agentsFolder + QLatin1Char('/') + entryFileName();
    const QString status = enabled ? applyEnabled(environment, entryPath) : applyDisabled(environment, entryPath);
    if (status == onText || status == offText)
        appliedConfiguration() = configuration;
    else
        qCWarning(lcSettings) << "launch at login:" << status;
    return status;
}

std::optional<QByteArray> ClipboardLaunchPreferences::agentEntry(const QString& program)
{
    const auto exec = DesktopEntry::execArgument(program);
    if (!exec)
        return std::nullopt;
    // Type, Name and Exec make an application entry; the watchdog has no window, so the
    // entry is hidden from menus (NoDisplay does not stop an autostart entry).
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Kelmar Clipboard Watchdog\n"
                                        "Exec=%1\n"
                                        "NoDisplay=true\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n"
                                        "X-Kelmar-Label=%2\n")
                             .arg(*exec, QLatin1String(label));
    return text.toUtf8();
}

void ClipboardLaunchPreferences::forgetAppliedConfiguration()
{
    const std::lock_guard lock(applyMutex());
    appliedConfiguration().reset();
}

} // namespace kelmar
