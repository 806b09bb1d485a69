// The application a copy came from: the active window's properties, which the X client
// owning the window sets as it likes (WM_CLASS, WM_CLIENT_MACHINE, _NET_WM_PID), the
// program its process runs (/proc/PID/exe), and the desktop entry that names it. The
// first four input bytes are the process number, the fifth the length of the machine's
// name; then the machine's name, then WM_CLASS, whose bytes also serve as the exe link.
// Properties: a process number is taken only from a window of this machine, and only above
// zero; the class names are WM_CLASS's strings, none empty; the entry found is one of the
// catalog's, and nothing is found from nothing.

#include "fuzz_support.h"

#include "platform/desktop_entry_catalog.h"
#include "platform/frontmost_application.h"
#include "platform/proc_entries.h"

#include <QtEndian>

#include <algorithm>

namespace {

const QString thisHost = QStringLiteral("fuzz-host");

// A catalog of three applications, made once.
kelmar::DesktopEntryCatalog& applicationCatalog()
{
    static kelmar::DesktopEntryCatalog* const made = [] {
        const QString folder = kelmar::fuzz::freshFolder(QStringLiteral("applications"));
        kelmar::fuzz::writeFile(folder + QStringLiteral("/org.gnome.TextEditor.desktop"),
                                "[Desktop Entry]\nType=Application\nName=Text Editor\n"
                                "Exec=/usr/bin/gnome-text-editor %U\nStartupWMClass=gnome-text-editor\n");
        kelmar::fuzz::writeFile(folder + QStringLiteral("/firefox.desktop"),
                                "[Desktop Entry]\nType=Application\nName=Firefox\nExec=firefox %u\n");
        kelmar::fuzz::writeFile(folder + QStringLiteral("/terminal.desktop"),
                                "[Desktop Entry]\nType=Application\nName=Terminal\nExec=\"/usr/bin/x-terminal\"\n");
        return new kelmar::DesktopEntryCatalog(QStringList{folder});
    }();
    return *made;
}

} // namespace

KELMAR_FUZZ_HARNESS(frontmost_application)
{
    using namespace kelmar;
    if (size < 5)
        return 0;
    const quint32 pid = qFromLittleEndian<quint32>(data);
    const size_t machineLength = std::min<size_t>(data[4], size - 5);
    const QByteArrayView machine(reinterpret_cast<const char*>(data + 5), qsizetype(machineLength));
    const QByteArrayView windowClass(reinterpret_cast<const char*>(data + 5 + machineLength),
                                     qsizetype(size - 5 - machineLength));

    const auto window = FrontmostApplication::activeWindowOfProperties(windowClass, machine, pid, thisHost);
    if (window.pid) {
        FUZZ_CHECK(*window.pid > 0 && *window.pid == qint64(pid));
        const QList<QByteArray> machines = machine.toByteArray().split('\0');
        const auto named = std::find_if(machines.begin(), machines.end(), [](const QByteArray& m) { return !m.isEmpty(); });
        FUZZ_CHECK(named == machines.end() || QString::fromLatin1(*named) == thisHost);
    }
    QByteArray classes;
    for (const QString& name : window.windowClasses) {
        FUZZ_CHECK(!name.isEmpty() && !name.contains(QChar(u'\0')));
        classes += name.toLatin1();
    }
    FUZZ_CHECK(classes == windowClass.toByteArray().replace('\0', QByteArray()));

    const QString executable = executablePathOfExeLink(windowClass);
    if (const auto entry = applicationCatalog().findRunningApplication(executable, window.windowClasses)) {
        FUZZ_CHECK(!entry->name.isEmpty());
        const auto& entries = applicationCatalog().entries();
        FUZZ_CHECK(std::any_of(entries.begin(), entries.end(),
                               [&](const DesktopEntry& known) { return known.name == entry->name; }));
    }
    FUZZ_CHECK(!applicationCatalog().findRunningApplication(QString(), {}));
    return 0;
}
