/*
 * Builds and stores a one-time JSON snapshot of history and appearance settings.
 * preferenceDefaults lists the covered keys with their factory values. encode reads each of them
 * as text through currentText, adds the history settings read through the registry and the model's
 * monitoring state, and dumps everything as compact JSON. save writes that data under the
 * myDefault key unconditionally. saveIfMissing writes only when no data value is stored there yet.
 */
#include "settings/clipboard_my_default.h"

#include "history/clipboard_capture.h"
#include "history/clipboard_model.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <nlohmann/json.hpp>

namespace kelmar::ClipboardMyDefault {
namespace {

// A string setting's factory value is a C string, taken here as Latin-1.
QString latin1(const char* text)
{
    return QString::fromLatin1(text);
}

// The preference's current value as text: a Bool preference only from a stored Bool, a
// text preference from a stored text or number; the factory value otherwise. Read by the
// key's name and stored type, not through the registry: the snapshot records what is
// stored, of whichever type, for every preference it lists.
QString currentText(const UserDefaults& defaults, const QString& key, const QString& factory)
{
    // A factory value of "true" or "false" is what marks a Bool preference. For a Bool, a stored
    // value of another type is ignored and the factory value is returned.
    if (factory == QLatin1String("true") || factory == QLatin1String("false")) {
        if (const auto value = defaults.boolValue(key))
            return *value ? QStringLiteral("true") : QStringLiteral("false");
        return factory;
    }
    // The stored types are tried in order: text, then integer, then double. A stored integer 5
    // becomes "5", and a stored double 0.5 becomes "0.5". With none of them present, the factory
    // value is returned.
    if (const auto text = defaults.stringValue(key))
        return *text;
    if (const auto whole = defaults.integerValue(key))
        return QString::number(*whole);
    if (const auto number = defaults.doubleValue(key))
        return QString::number(*number);
    return factory;
}

// A preference's key and factory value as the saved copy writes them.
std::pair<QString, QString> myDefaultEntry(const Settings::BoolSetting& setting)
{
    // Bool factory values are written as text, so every value in the snapshot's preferences object
    // is a string.
    return {Settings::key(setting), setting.fallback ? QStringLiteral("true") : QStringLiteral("false")};
}

std::pair<QString, QString> myDefaultEntry(const Settings::StringSetting& setting)
{
    return {Settings::key(setting), latin1(setting.fallback)};
}

} // namespace

const std::vector<std::pair<QString, QString>>& preferenceDefaults()
{
    using namespace Settings;
    // The table is built once, on the first call. Its order is the key order of the preferences
    // object in the JSON.
    static const std::vector<std::pair<QString, QString>> table{
        myDefaultEntry(launchAtLogin),
        myDefaultEntry(showInDock),
        myDefaultEntry(allowFullScreen),
        myDefaultEntry(monitorAtLaunch),
        myDefaultEntry(autoSync),
        myDefaultEntry(copySound),
        myDefaultEntry(cloudPinnedOnly),
        myDefaultEntry(themeMode),
        myDefaultEntry(themeCurated),
        myDefaultEntry(themeApp),
        myDefaultEntry(themeMenu),
        myDefaultEntry(themeUserPresets),
        myDefaultEntry(themeMenuBackground),
        myDefaultEntry(themeMenuAccent),
        myDefaultEntry(themeUseMenuBackground),
        myDefaultEntry(themeUseMenuAccent),
        myDefaultEntry(themeBackground),
        myDefaultEntry(themeText),
        myDefaultEntry(themeAccent),
        myDefaultEntry(themeCards),
        myDefaultEntry(themeBorders),
        myDefaultEntry(themeUseBackground),
        myDefaultEntry(themeUseText),
        myDefaultEntry(themeUseAccent),
        myDefaultEntry(themeUseCards),
        myDefaultEntry(themeUseBorders),
    };
    return table;
}

QByteArray encode(const ClipboardModel& model, const UserDefaults& defaults)
{
    // ordered_json keeps insertion order, so the output follows the table and the field order
    // below. Plain json would sort the keys instead.
    nlohmann::ordered_json preferences = nlohmann::ordered_json::object();
    for (const auto& [key, factory] : preferenceDefaults())
        preferences[key.toStdString()] = currentText(defaults, key, factory).toStdString();
    nlohmann::ordered_json snapshot = nlohmann::ordered_json::object();
    // Unlike the preferences object, these fields are read through the registry and keep their
    // JSON types: a number, booleans and, for sortOrder, a string.
    snapshot["maximumItems"] = Settings::read(defaults, Settings::maximumItems);
    snapshot["deleteAfter30Days"] = Settings::read(defaults, Settings::deleteAfter30Days);
    snapshot["preservePinned"] = Settings::read(defaults, Settings::preservePinnedOnClearAll);
    snapshot["savesText"] = Settings::read(defaults, Settings::saveText);
    snapshot["savesRichText"] = Settings::read(defaults, Settings::saveRichText);
    snapshot["savesImages"] = Settings::read(defaults, Settings::saveImages);
    snapshot["sortOrder"] = Settings::read(defaults, Settings::sortOrder).toStdString();
    // Comes from the live capture state, not from a stored preference.
    snapshot["isMonitoring"] = model.capture().isMonitoring();
    snapshot["preferences"] = std::move(preferences);
    // Calling dump() without an indent produces compact single-line JSON.
    const std::string text = snapshot.dump();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

void save(const ClipboardModel& model, UserDefaults& defaults)
{
    Settings::writeData(defaults, Settings::myDefault, encode(model, defaults));
}

void saveIfMissing(const ClipboardModel& model, UserDefaults& defaults)
{
    // Any stored data value counts as present, so an existing snapshot is never overwritten here.
    if (Settings::readData(defaults, Settings::myDefault))
        return;
    save(model, defaults);
}

} // namespace kelmar::ClipboardMyDefault
