// The information file of an application folder (Contents/Info.json), read from a bundle
// that may not be verified yet (an update or a tool just unpacked). The input is the file.
// Properties: only a JSON object of at most 1 MiB is read, as a parser reads it; a key's
// text is given only when its value is a text; opening the bundle agrees with reading its
// information, and the program it names lies in its Contents/MacOS folder.

#include "fuzz_support.h"

#include "platform/app_bundle.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

KELMAR_FUZZ_HARNESS(app_bundle_info)
{
    using namespace kelmar;
    const QByteArray bytes = fuzz::inputBytes(data, size);
    const QString bundle = fuzz::freshFolder(QStringLiteral("info")) + QStringLiteral("/Some.app");
    FUZZ_CHECK(QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS")));
    QFile program(bundle + QStringLiteral("/Contents/MacOS/Program"));
    FUZZ_CHECK(program.open(QIODevice::WriteOnly));
    program.close();
    FUZZ_CHECK(program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    fuzz::writeFile(bundle + QStringLiteral("/Contents/Info.json"), bytes);

    const auto read = AppBundle::readInfo(bundle);
    const nlohmann::json parsed = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    FUZZ_CHECK(read.has_value() == (bytes.size() <= (1 << 20) && !parsed.is_discarded() && parsed.is_object()));
    const auto opened = AppBundle::open(bundle);
    FUZZ_CHECK(opened.has_value() == read.has_value());
    if (!read)
        return 0;
    FUZZ_CHECK(*read == parsed);
    for (const char* key : {AppBundle::identifierKey, AppBundle::shortVersionKey, AppBundle::versionKey,
                            AppBundle::executableKey}) {
        const auto text = AppBundle::infoText(*read, key);
        const auto found = read->find(key);
        FUZZ_CHECK(text.has_value() == (found != read->end() && found->is_string()));
    }
    if (const auto path = opened->executablePath()) {
        FUZZ_CHECK(path->startsWith(bundle + QStringLiteral("/Contents/MacOS/")));
        FUZZ_CHECK(!path->mid(bundle.size() + 16).contains(QLatin1Char('/')));
        FUZZ_CHECK(*path == bundle + QStringLiteral("/Contents/MacOS/Program"));
    }
    return 0;
}
