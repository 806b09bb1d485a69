// The user's mimeapps.list, edited to make our desktop entry the handler of
// kelmar-clipboard links. The input is the file (an empty input: no file at all).
// Properties: after the edit the file names our entry as the default exactly once in its
// [Default Applications] group, a second edit changes nothing, and every other line of
// the file is kept, in its order.

#include "fuzz_support.h"

#include "platform/desktop_integration.h"

#include <QList>

namespace {

QList<QByteArray> mimeAppsLines(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray mimeAppsKeyOf(const QByteArray& line)
{
    const qsizetype equals = line.indexOf('=');
    return equals < 0 ? QByteArray() : line.left(equals).trimmed();
}

} // namespace

KELMAR_FUZZ_HARNESS(mimeapps_list)
{
    using namespace kelmar;
    const QByteArray type = DesktopIntegration::urlSchemeType;
    const QByteArray id = DesktopIntegration::desktopFileId;
    const std::optional<QByteArray> before =
        size == 0 ? std::nullopt : std::optional<QByteArray>(fuzz::inputBytes(data, size));
    const auto edited = DesktopIntegration::withDefaultHandler(before, type, id);
    const QByteArray after = edited.value_or(before.value_or(QByteArray()));
    FUZZ_CHECK(!DesktopIntegration::withDefaultHandler(after, type, id));

    // Our line, once, in the first [Default Applications] group.
    const QList<QByteArray> lines = mimeAppsLines(after);
    bool inGroup = false, groupSeen = false;
    int ours = 0;
    for (const QByteArray& line : lines) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('[')) {
            inGroup = !groupSeen && trimmed == "[Default Applications]";
            groupSeen = groupSeen || inGroup;
            continue;
        }
        if (inGroup && mimeAppsKeyOf(line) == type) {
            ++ours;
            const QByteArray value = line.mid(line.indexOf('=') + 1).trimmed();
            FUZZ_CHECK(value == id || value == id + ';');
        }
    }
    FUZZ_CHECK(groupSeen && ours == 1);

    // Every other line kept, in order.
    if (edited) {
        qsizetype at = 0;
        const QList<QByteArray> kept = mimeAppsLines(after);
        for (const QByteArray& line : mimeAppsLines(before.value_or(QByteArray()))) {
            if (mimeAppsKeyOf(line) == type)
                continue;
            while (at < kept.size() && kept[at] != line)
                ++at;
            FUZZ_CHECK(at < kept.size());
            ++at;
        }
    }
    return 0;
}
