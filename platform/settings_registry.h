#pragma once

#include "platform/user_defaults.h"

#include <QByteArray>
#include <QLatin1String>
#include <QObject>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

namespace kelmar {

// Every settings key of the program, declared once: its stored name, its type, the value
// readers use while nothing usable is stored, and its bounds or allowed values. Reads and
// writes go through read() and write() below, which keep a value within its bounds, so
// every reader of a key sees the same value. The stored names and value formats are
// those of existing settings files and never change.
//
// This is the only place a key's default lives: nothing else registers or passes one.
//
// A new setting: declare it here, read it where it takes effect (or follow it with
// onChange), show it in its settings section (bind() in widgets/).
namespace Settings {

struct BoolSetting final {
    const char* name;
    bool fallback;
};

// Read and written within [minimum, maximum]; the fallback answers while nothing is stored.
struct IntegerSetting final {
    const char* name;
    qint64 fallback;
    qint64 minimum;
    qint64 maximum;
};

struct DoubleSetting final {
    const char* name;
    double fallback;
};

// With allowed values, any other stored text reads as the fallback.
struct StringSetting final {
    const char* name;
    const char* fallback;
    std::span<const char* const> allowed = {};
};

// Data, string lists and dictionaries: read and written with the store's own typed calls;
// nothing stored reads as empty.
struct StoredSetting final {
    const char* name;
};

// Keys sharing a prefix (the theme family), saved and restored as a whole.
struct SettingFamily final {
    const char* prefix;
};

// General
inline constexpr StringSetting language{"clipboard.language", "en"};
inline constexpr BoolSetting launchAtLogin{"clipboard.launchAtLogin", true};
inline constexpr StringSetting userStartupVersion{"clipboard.userStartup.version", ""};
inline constexpr BoolSetting allowFullScreen{"clipboard.allowFullScreen", false};
inline constexpr std::array<const char*, 2> copyActivationChoices{"Double-click", "Single-click"};
inline constexpr StringSetting dockCopyActivation{"clipboard.dockCopyActivation", "Double-click", copyActivationChoices};
inline constexpr BoolSetting monitorAtLaunch{"clipboard.monitorAtLaunch", true};
inline constexpr BoolSetting copySound{"clipboard.copySound", true};
inline constexpr BoolSetting onboardingCompleted{"clipboard.onboarding.completed", false};
inline constexpr BoolSetting intentionalQuit{"clipboard.watchdog.intentionalQuit", false};
// Set when the settings file could not be read and was replaced by the defaults; the
// guide tells so until the user dismisses it.
inline constexpr BoolSetting settingsResetNotice{"clipboard.settingsResetNotice", false};
// The name of the unreadable settings file that a process kept aside, written into the
// fresh file by whichever process found it (the watchdog, say); the program tells the
// user at its next launch and removes it (UserDefaults::foundUnreadableFile(),
// noteUnreadableFileTold()).
inline constexpr StringSetting settingsKeptAside{"clipboard.settingsKeptAside", ""};
inline constexpr BoolSetting showInDock{"clipboard.showInDock", true};
inline constexpr BoolSetting showInDockMigrated{"clipboard.showInDock.windowOpen.v1", false};
inline constexpr StoredSetting myDefault{"clipboard.myDefault.v1"};

// History and capture
inline constexpr IntegerSetting maximumItems{"clipboard.maximumItems", 50, 50, 5000};
inline constexpr BoolSetting deleteAfter30Days{"clipboard.deleteAfter30Days", false};
inline constexpr BoolSetting preservePinnedOnClearAll{"clipboard.preservePinnedOnClearAll", true};
inline constexpr BoolSetting saveText{"clipboard.saveText", true};
inline constexpr BoolSetting saveRichText{"clipboard.saveRichText", true};
inline constexpr BoolSetting saveImages{"clipboard.saveImages", true};
inline constexpr BoolSetting ignoreConcealedItems{"clipboard.ignoreConcealedItems", true};
inline constexpr BoolSetting automaticallyCopiesScreenshots{"clipboard.automaticallyCopiesScreenshots", true};
inline constexpr StoredSetting photoAccess{"clipboard.iPhonePhotoAccess"};
inline constexpr StringSetting sortOrder{"clipboard.sortOrder", "Newest first"};
// How many copies could not be saved when the program last ended; told at the next start.
inline constexpr IntegerSetting copiesLostAtLastEnd{"clipboard.copiesLostAtLastEnd", 0, 0, 1000000000};
// How many changes of saved items (removals, clears, pins) could not be saved then; told
// at the next start too.
inline constexpr IntegerSetting changesLostAtLastEnd{"clipboard.changesLostAtLastEnd", 0, 0, 1000000000};
inline constexpr StoredSetting pinnedItemIDs{"clipboard.pinnedItemIDs.v1"};
inline constexpr StoredSetting deletedItemIDs{"clipboard.deletedItemIDs.v1"};
inline constexpr StringSetting screenshotFolderPath{"clipboard.screenshotFolder.path", ""};
inline constexpr StoredSetting screenshotFolderBookmark{"clipboard.screenshotFolder.bookmark"};
// The backdrops of the tray panel ("history") and the preview panel ("preview")
inline constexpr StringSetting historyBackgroundMode{"clipboard.history.backgroundMode", "system"};
inline constexpr StringSetting historyBackgroundColor{"clipboard.history.backgroundColor", "202124"};
inline constexpr StringSetting previewBackgroundMode{"clipboard.preview.backgroundMode", "desktop"};
inline constexpr StringSetting previewBackgroundColor{"clipboard.preview.backgroundColor", "202124"};

// Google Drive backup
inline constexpr BoolSetting autoSync{"clipboard.autoSync", true};
inline constexpr IntegerSetting cloudLimit{"clipboard.cloudLimit", 200, 1, 5000};
inline constexpr BoolSetting cloudPinnedOnly{"clipboard.cloudPinnedOnly", true};
inline constexpr std::array<const char*, 2> cloudDuplicatesChoices{"Skip identical items", "Keep separate copies"};
inline constexpr StringSetting cloudDuplicates{"clipboard.cloudDuplicates", "Skip identical items", cloudDuplicatesChoices};
inline constexpr StringSetting googleAuthorizationEndpoint{"clipboard.googleDrive.authorizationEndpoint",
                                                           "https://accounts.google.com/o/oauth2/v2/auth"};
inline constexpr StringSetting googleTokenEndpoint{"clipboard.googleDrive.tokenEndpoint", "https://oauth2.googleapis.com/token"};
inline constexpr StringSetting googleDriveBaseURL{"clipboard.googleDrive.driveBaseURL", "https://www.googleapis.com"};
inline constexpr StringSetting googleOAuthClientID{"clipboard.googleDrive.oauthClientID", ""};
inline constexpr StringSetting googleOAuthScope{"clipboard.googleDrive.oauthScope", "https://www.googleapis.com/auth/drive.file"};
inline constexpr StringSetting googleRevocationEndpoint{"clipboard.googleDrive.revocationEndpoint",
                                                        "https://oauth2.googleapis.com/revoke"};
inline constexpr StringSetting googleHelpOrigin{"clipboard.drive.helpOrigin", "https://support.google.com"};
// Whether a Google sign-in token may be in the keyring (true), is known not to be (false), or
// has not been looked for yet (nothing stored, as left by versions before this key).
inline constexpr StoredSetting googleDriveTokenStored{"clipboard.googleDrive.refreshTokenStored"};

// Account
inline constexpr StringSetting vendorOrigin{"clipboard.account.vendorOrigin", "https://kelmar.com"};
inline constexpr StringSetting identityOrigin{"clipboard.account.identityOrigin", "https://identity.kelmar.com"};
// When sign-in with an address may be tried again (seconds since 1970), under the prefix
// and the SHA-256 of the address.
inline constexpr SettingFamily signInLockout{"reel.signin.lock."};

// Updates
inline constexpr BoolSetting automaticUpdates{"kelmar.updates.automatic", false};
inline constexpr StoredSetting updateHistory{"kelmar.updates.history"};
inline constexpr DoubleSetting lastAutomaticUpdateCheck{"kelmar.updates.lastAutomaticCheck", 0};
inline constexpr StringSetting releaseHost{"kelmar.updates.releaseHost", ""};
inline constexpr StringSetting catalogPath{"kelmar.updates.catalogPath", "/modular-releases.json"};

// Appearance: the theme family, and the saved "Your default" copy of it
inline constexpr SettingFamily theme{"clipboard.theme."};
inline constexpr StringSetting themeMode{"clipboard.theme.mode", "Native System"};
inline constexpr BoolSetting themeApp{"clipboard.theme.app", true};
inline constexpr BoolSetting themeMenu{"clipboard.theme.menu", true};
inline constexpr StringSetting themeCurated{"clipboard.theme.curated", "Doraded Uduvazer"};
inline constexpr StringSetting themeUserPresets{"clipboard.theme.userPresets", "[]"};
inline constexpr StringSetting themeBackground{"clipboard.theme.background", "202027"};
inline constexpr StringSetting themeMenuBackground{"clipboard.theme.menuBackground", "202027"};
inline constexpr StringSetting themeText{"clipboard.theme.text", "F5F5F7"};
inline constexpr StringSetting themeAccent{"clipboard.theme.accent", "A855F7"};
inline constexpr StringSetting themeMenuAccent{"clipboard.theme.menuAccent", "A855F7"};
inline constexpr StringSetting themeCards{"clipboard.theme.cards", "34343D"};
inline constexpr StringSetting themeBorders{"clipboard.theme.borders", "696979"};
inline constexpr BoolSetting themeUseBackground{"clipboard.theme.useBackground", true};
inline constexpr BoolSetting themeUseMenuBackground{"clipboard.theme.useMenuBackground", true};
inline constexpr BoolSetting themeUseText{"clipboard.theme.useText", true};
inline constexpr BoolSetting themeUseAccent{"clipboard.theme.useAccent", true};
inline constexpr BoolSetting themeUseMenuAccent{"clipboard.theme.useMenuAccent", true};
inline constexpr BoolSetting themeUseCards{"clipboard.theme.useCards", true};
inline constexpr BoolSetting themeUseBorders{"clipboard.theme.useBorders", true};
inline constexpr StoredSetting savedAppearance{"clipboard.appearance.saved.v1"};

template <typename Setting>
QString key(const Setting& setting)
{
    return QString::fromLatin1(setting.name);
}

// Whether a changed key (UserDefaults::valueChanged) is this setting's.
template <typename Setting>
bool isKey(const QString& changedKey, const Setting& setting)
{
    return changedKey == QLatin1String(setting.name);
}

inline bool isKey(const QString& changedKey, const SettingFamily& family)
{
    return changedKey.startsWith(QLatin1String(family.prefix));
}

bool read(const UserDefaults& defaults, const BoolSetting& setting);
void write(UserDefaults& defaults, const BoolSetting& setting, bool value);

qint64 clamped(const IntegerSetting& setting, qint64 value);
qint64 read(const UserDefaults& defaults, const IntegerSetting& setting);
void write(UserDefaults& defaults, const IntegerSetting& setting, qint64 value);

double read(const UserDefaults& defaults, const DoubleSetting& setting);
void write(UserDefaults& defaults, const DoubleSetting& setting, double value);

bool isAllowed(const StringSetting& setting, const QString& value);
QString read(const UserDefaults& defaults, const StringSetting& setting);
// A value outside the allowed ones is stored as the fallback.
void write(UserDefaults& defaults, const StringSetting& setting, const QString& value);

// Stored values, in the store's formats ({"data": "<base64>"}, arrays of strings, JSON
// values as they stand); nothing stored, or a value of another type, reads as nothing.
std::optional<QByteArray> readData(const UserDefaults& defaults, const StoredSetting& setting);
void writeData(UserDefaults& defaults, const StoredSetting& setting, const QByteArray& value);
std::optional<QStringList> readStringList(const UserDefaults& defaults, const StoredSetting& setting);
void writeStringList(UserDefaults& defaults, const StoredSetting& setting, const QStringList& value);
std::optional<bool> readOptionalBool(const UserDefaults& defaults, const StoredSetting& setting);
void writeBool(UserDefaults& defaults, const StoredSetting& setting, bool value);
std::optional<nlohmann::json> readDictionary(const UserDefaults& defaults, const StoredSetting& setting);
void writeJson(UserDefaults& defaults, const StoredSetting& setting, const nlohmann::json& value);

// Forgets what is stored, so the setting reads as its fallback again.
template <typename Setting>
void remove(UserDefaults& defaults, const Setting& setting)
{
    defaults.remove(key(setting));
}

// Calls `changed` each time this setting's stored value changes (written here or, as the
// store reports it, by another process), for as long as `context` lives: with the value
// read() gives now (bounded, or the fallback), or with nothing when `changed` takes
// nothing (always so for stored values and families). Changes of other keys never reach it.
template <typename Setting, typename Changed>
QMetaObject::Connection onChange(UserDefaults& defaults, const Setting& setting, const QObject* context,
                                 Changed changed)
{
    return QObject::connect(&defaults, &UserDefaults::valueChanged, context,
                            [&defaults, setting, changed = std::move(changed)](const QString& changedKey) mutable {
                                if (!isKey(changedKey, setting))
                                    return;
                                if constexpr (std::is_invocable_v<Changed&>) {
                                    static_cast<void>(defaults); // read only by the other branch
                                    changed();
                                } else {
                                    changed(read(defaults, setting));
                                }
                            });
}

} // namespace Settings

} // namespace kelmar
