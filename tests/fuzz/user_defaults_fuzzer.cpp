// The user-defaults file (defaults.json), which other processes and the user can edit.
// Properties: every stored value can be read through each typed getter; a write of one
// key keeps every other key of a file that is a JSON object, and sets aside (rather than
// overwrites) a file that is not.

#include "fuzz_support.h"

#include "platform/durable_file.h"
#include "platform/user_defaults.h"

#include <QDir>
#include <QFile>

KELMAR_FUZZ_HARNESS(user_defaults)
{
    using namespace kelmar;
    using json = nlohmann::json;
    const QByteArray bytes = fuzz::inputBytes(data, size);
    const QString folder = fuzz::freshFolder(QStringLiteral("defaults"));
    const QString path = folder + QStringLiteral("/defaults.json");
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }
    // With exceptions off, malformed input parses to a discarded value rather than throwing, so
    // is_object() is false for it just as for valid JSON that is not an object.
    const json original = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    const QString writtenKey = QStringLiteral("fuzz.written");

    {
        // The block ends the UserDefaults object before the file is read back at 605, so the
        // checks below see what it left on disk.
        UserDefaults defaults(path);
        const json everything = defaults.dictionaryRepresentation();
        FUZZ_CHECK(everything.is_object() || everything.is_null());
        if (everything.is_object()) {
            // Each typed getter runs on whatever type the stored value has; the results are
            // ignored and only a crash or failed check counts.
            for (const auto& [name, value] : everything.items()) {
                const QString key = QString::fromStdString(name);
                FUZZ_CHECK(defaults.contains(key));
                (void)defaults.boolValue(key);
                (void)defaults.integerValue(key);
                (void)defaults.doubleValue(key);
                (void)defaults.stringValue(key);
                (void)defaults.dataValue(key);
                (void)defaults.stringArrayValue(key);
                (void)defaults.dictionaryValue(key);
            }
        }
        defaults.setString(writtenKey, QStringLiteral("written"));
        FUZZ_CHECK(defaults.stringValue(writtenKey) == QStringLiteral("written"));
    }

    const auto after = readWholeFile(path);
    FUZZ_CHECK(bool(after));
    const json stored = json::parse(after->constBegin(), after->constEnd(), nullptr, false);
    // Whatever the input was, the write of one key must leave a JSON object on disk.
    FUZZ_CHECK(stored.is_object());
    FUZZ_CHECK(stored.value(writtenKey.toStdString(), json()) == json("written"));
    if (original.is_object()) {
        for (const auto& [name, value] : original.items())
            if (name != writtenKey.toStdString())
                FUZZ_CHECK(stored.contains(name) && stored[name] == value);
        // Worked count: an original {"a":1} gives two keys after the write; an original that
        // already held "fuzz.written" keeps its size.
        FUZZ_CHECK(stored.size() == original.size() + (original.contains(writtenKey.toStdString()) ? 0 : 1));
    } else if (!bytes.isEmpty()) {
        const QStringList aside = QDir(folder).entryList({QStringLiteral("defaults.json.unreadable-*")}, QDir::Files);
        FUZZ_CHECK(aside.size() == 1);
        const auto kept = readWholeFile(folder + QLatin1Char('/') + aside.first());
        FUZZ_CHECK(bool(kept) && *kept == bytes);
    }
    return 0;
}
