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

qint64 clamped(const IntegerSetting& setting, qint64 value)
{
    return std::clamp(value, setting.minimum, setting.maximum);
}

qint64 read(const UserDefaults& defaults, const IntegerSetting& setting)
{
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
    defaults.setString(key(setting), isAllowed(setting, value) ? value : QString::fromLatin1(setting.fallback));
}

} // namespace kelmar::Settings
