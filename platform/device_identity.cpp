/*
 * Reads short system files and turns their text into the values the header describes: the machine
 * identity, a product name fit for a request header, and a three-number system version. Each
 * reader goes through readSmallFile, and falls back to nothing, the given fallback or zeros when
 * the file can't be opened or holds nothing usable.
 */
#include "platform/device_identity.h"

#include <QFile>
#include <QStringList>

namespace kelmar::DeviceIdentity {
namespace {

// Reads at most 4096 bytes; only a failed open gives nothing, so an empty file yields empty bytes.
std::optional<QByteArray> readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(4096);
}

} // namespace

std::optional<QString> machineId(const QString& path)
{
    const auto bytes = readSmallFile(path);
    if (!bytes)
        return std::nullopt;
    const QString firstLine = QString::fromUtf8(bytes->split('\n').value(0)).trimmed();
    if (firstLine.isEmpty())
        return std::nullopt;
    return firstLine;
}

QString productName(const QString& fallback, const QString& path)
{
    const auto bytes = readSmallFile(path);
    if (!bytes)
        return fallback;
    QByteArray line = bytes->split('\n').value(0).trimmed();
    // Stop at a zero byte, and keep the value short enough for a request header.
    line = line.left(line.indexOf('\0') < 0 ? line.size() : line.indexOf('\0')).left(126);
    QString name = QString::fromUtf8(line);
    // The value goes into a request header: no control characters (no line breaks).
    name.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    name = name.trimmed();
    return name.isEmpty() ? fallback : name;
}

QString systemVersion(const QString& path)
{
    const auto bytes = readSmallFile(path);
    QString version;
    if (bytes) {
        for (const QByteArray& line : bytes->split('\n')) {
            // Every VERSION_ID line is taken in turn, so the last one in the file wins.
            if (!line.startsWith("VERSION_ID="))
                continue;
            version = QString::fromUtf8(line.mid(11)).trimmed();
            if (version.size() >= 2 && (version.startsWith(QLatin1Char('"')) || version.startsWith(QLatin1Char('\''))))
                version = version.mid(1, version.size() - 2);
        }
    }
    QStringList numbers;
    // Numbers are kept up to the first part that is not one: "22.04" gives 22 and 4, "22.x.1" only
    // 22, and an empty version none, which pads to "0.0.0".
    for (const QString& part : version.split(QLatin1Char('.'))) {
        bool ok = false;
        const uint number = part.toUInt(&ok);
        if (!ok)
            break;
        numbers.append(QString::number(number));
    }
    while (numbers.size() < 3)
        numbers.append(QStringLiteral("0"));
    return numbers.mid(0, 3).join(QLatin1Char('.'));
}

} // namespace kelmar::DeviceIdentity
