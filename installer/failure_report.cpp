/*
 * Builds and writes the installer's failure line. quoted escapes each argument, line joins the
 * quoted arguments after the description, and write sends the UTF-8 line to standard error before
 * replacing the log file in the private temporary directory.
 */
#include "installer/failure_report.h"

#include "platform/durable_file.h"
#include "platform/localized_text.h"
#include "platform/paths.h"

#include <cstdio>

namespace kelmar {
namespace {

QString quoted(const QString& argument)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : argument) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'\0': out += QStringLiteral("\\0"); break;
        default:
            if (u < 0x20 || (u >= 0x7F && u < 0xA0))
                out += QStringLiteral("\\u{") + QString::number(static_cast<uint>(u), 16).toUpper() + u'}';
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

} // namespace

QString FailureReport::line(const QString& description, const QStringList& arguments)
{
    QStringList items;
    for (const QString& argument : arguments)
        items.append(quoted(argument));
    return KELMAR_AS_IS("Kelmar update installer: ") + description + QStringLiteral("; args=[") + items.join(QStringLiteral(", "))
        + QStringLiteral("]\n");
}

QString FailureReport::logFilePath()
{
    return privateTemporaryDirectory() + "/" + logFileName;
}

void FailureReport::write(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    // Standard error is flushed before the log file is written, so the line is already out
    // whatever the file write does.
    std::fflush(stderr);
    (void)writeFileAtomically(logFilePath(), bytes, QStringLiteral(".KelmarUpdateInstaller.log.tmp-"));
}

} // namespace kelmar
