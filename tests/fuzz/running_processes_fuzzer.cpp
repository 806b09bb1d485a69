// What /proc tells of the running processes (platform/proc_entries.h), read to find which
// programs run: the names of its entries, a process's stat line and the target of its exe
// link. A process chooses its own command name (which stands inside the stat line and may
// hold ") " and anything else) and its program file's name. The input is tried as each.
// Properties: an entry is a process only when its name is the decimal number it gives,
// above zero; the state is the first field after the command's last ")", so no command
// can hide or forge it; the program's path is the link's target, less one " (deleted)" mark.

#include "fuzz_support.h"

#include "platform/proc_entries.h"

#include <QFile>

KELMAR_FUZZ_HARNESS(running_processes)
{
    using namespace kelmar;
    const QByteArray bytes = fuzz::inputBytes(data, size);

    if (const auto pid = processIdOfProcEntry(bytes)) {
        FUZZ_CHECK(*pid > 0);
        FUZZ_CHECK(QByteArray::number(*pid) == bytes);
    }

    // The input as a command name, in a stat line the kernel writes around it.
    for (const char state : {'R', 'Z'}) {
        const QByteArray line = "4242 (" + bytes + ") " + state + " 1 4242 4242 0 -1 4194560\n";
        FUZZ_CHECK(processStateOfStat(line) == state);
        FUZZ_CHECK(processStatSaysEnded(line) == (state == 'Z'));
    }
    if (const auto state = processStateOfStat(bytes)) {
        const qsizetype close = bytes.lastIndexOf(')');
        FUZZ_CHECK(close >= 0 && bytes.mid(close + 1, 2) == QByteArray(" ") + *state);
    }

    // A link's target holds no zero byte; file names that are no UTF-8 do not come back
    // byte for byte through Qt's file names, whoever reads them.
    const QString path = executablePathOfExeLink(bytes);
    if (!bytes.contains('\0') && QString::fromUtf8(bytes).toUtf8() == bytes) {
        const QByteArray encoded = QFile::encodeName(path);
        FUZZ_CHECK(encoded == bytes || encoded + " (deleted)" == bytes);
    }
    return 0;
}
