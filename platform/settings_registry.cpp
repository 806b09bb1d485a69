/*
 * Implements the typed read and write helpers over a UserDefaults store; each call turns the
 * setting's name into its store key. Integers are clamped on both read and write. Strings outside
 * a non-empty allowed list become the fallback on both sides. Bool and double values pass through
 * with their fallback, and the stored-setting calls forward to the store's typed calls, which
 * return nothing when absent.
 */
#include "platform/settings_registry.h"

#include <algorithm>

namespace kelmar::Settings {

bool read(const UserDefaults& defaults, const BoolSetting& setting)
{
    return defaults.boolValue(key(setting), setting.fallback);
}

void write(UserDefaults& defaults, const BoolSetting& setting, bool value)
{
    defaults.setBool(key(setting), value);
}

// std::clamp needs minimum <= maximum, which every declared IntegerSetting keeps. For maximumItems
// [50, 5000], 20 becomes 50 and 9000 becomes 5000.
qint64 clamped(const IntegerSetting& setting, qint64 value)
{
    return std::clamp(value, setting.minimum, setting.maximum);
}

qint64 read(const UserDefaults& defaults, const IntegerSetting& setting)
{
    // The value is clamped on read as well, so an out-of-range number already in the file still
    // reads within bounds.
    return clamped(setting, defaults.integerValue(key(setting), setting.fallback));
}

void write(UserDefaults& defaults, const IntegerSetting& setting, qint64 value)
{
    defaults.setInteger(key(setting), clamped(setting, value));
}

double read(const UserDefaults& defaults, const DoubleSetting& setting)
{
    return defaults.doubleValue(key(setting), setting.fallback);
}

void write(UserDefaults& defaults, const DoubleSetting& setting, double value)
{
    defaults.setDouble(key(setting), value);
}

// An empty list allows any text. Otherwise the match is exact and case-sensitive: "double-click"
// fails dockCopyActivation's list, so it reads as "Double-click".
bool isAllowed(const StringSetting& setting, const QString& value)
{
    return setting.allowed.empty()
           || std::any_of(setting.allowed.begin(), setting.allowed.end(),
                          [&value](const char* allowed) { return value == QLatin1String(allowed); });
}

QString read(const UserDefaults& defaults, const StringSetting& setting)
{
    const QString fallback = QString::fromLatin1(setting.fallback);
    const QString stored = defaults.stringValue(key(setting), fallback);
    return isAllowed(setting, stored) ? stored : fallback;
}

void write(UserDefaults& defaults, const StringSetting& setting, const QString& value)
{
    // A disallowed value is replaced by the fallback rather than rejected, so the next read gives
    // the fallback either way.
    defaults.setString(key(setting), isAllowed(setting, value) ? value : QString::fromLatin1(setting.fallback));
}

std::optional<QByteArray> readData(const UserDefaults& defaults, const StoredSetting& setting)
{
    return defaults.dataValue(key(setting));
}

void writeData(UserDefaults& defaults, const StoredSetting& setting, const QByteArray& value)
{
    defaults.setData(key(setting), value);
}

std::optional<QStringList> readStringList(const UserDefaults& defaults, const StoredSetting& setting)
{
    return defaults.stringArrayValue(key(setting));
}

void writeStringList(UserDefaults& defaults, const StoredSetting& setting, const QStringList& value)
{
    defaults.setStringArray(key(setting), value);
}

std::optional<bool> readOptionalBool(const UserDefaults& defaults, const StoredSetting& setting)
{
    // This overload takes no fallback and returns nothing when the key is absent, which lets a
    // caller tell "never stored" from false.
    return defaults.boolValue(key(setting));
}

void writeBool(UserDefaults& defaults, const StoredSetting& setting, bool value)
{
    defaults.setBool(key(setting), value);
}

std::optional<nlohmann::json> readDictionary(const UserDefaults& defaults, const StoredSetting& setting)
{
    return defaults.dictionaryValue(key(setting));
}

void writeJson(UserDefaults& defaults, const StoredSetting& setting, const nlohmann::json& value)
{
    defaults.setJson(key(setting), value);
}

} // namespace kelmar::Settings
