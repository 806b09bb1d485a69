// The clipboard history as the application runs it, for the end-to-end capture test
// and the idle-cost measurement: one ClipboardModel that monitors the clipboard of
// the X server in DISPLAY, with the folders and settings of the environment it gets.
//
// Prints "ready" once monitoring is on (or "monitoring is off" and exits with 1).
// With --report-changes it also prints "handled <count>" each time the store has
// looked at a new clipboard change, and with --report-messages "message <text>" each time
// the store's status line changes. With --measure-stalls it watches its own event
// loop with a 2 ms timer and, for each line "stall" on its standard input, prints
// "stall <ms>", the longest the loop was held up since the last such line. A line "copy
// back" copies the newest item back to the clipboard and prints "copied back" (or "not
// copied back"). A line "thumbnail" shows the newest picture's thumbnails, its row's then
// the tray's, as a row showing it does, and prints "thumbnail shown" (or "thumbnail none").
// Ends when its standard input closes, or on SIGTERM / SIGINT.
#include "history/clipboard_capture.h"
#include "history/clipboard_model.h"
#include "platform/frontmost_application.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The handler only writes to this pipe; the event loop hears it, so nothing polls.
int stopPipe[2] = {-1, -1};

void requestStop(int)
{
    const char byte = 1;
    (void)!::write(stopPipe[1], &byte, 1);
}

void say(const QByteArray& line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool reportChanges = QCoreApplication::arguments().contains(QStringLiteral("--report-changes"));
    const bool measureStalls = QCoreApplication::arguments().contains(QStringLiteral("--measure-stalls"));
    const bool reportMessages = QCoreApplication::arguments().contains(QStringLiteral("--report-messages"));

    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return 1;
    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);

    kelmar::ClipboardModel model;
    if (model.message() != QStringLiteral("Clipboard monitoring is active")) {
        std::fprintf(stderr, "monitoring is off\n");
        return 1;
    }

    // The event loop's longest hold-up: the gap between two turns of a 2 ms timer.
    QTimer stallProbe;
    QElapsedTimer sinceLastTurn;
    qint64 longestStallNs = 0;
    if (measureStalls) {
        stallProbe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&stallProbe, &QTimer::timeout, &app, [&] {
            longestStallNs = std::max(longestStallNs, sinceLastTurn.nsecsElapsed() - 2'000'000);
            sinceLastTurn.restart();
        });
        sinceLastTurn.start();
        stallProbe.start(2);
    }

    const auto showThumbnails = [&model](kelmar::ClipboardRecord newest) -> QCoro::Task<void> {
        const auto row = co_await model.loadThumbnail(newest, 112);
        const auto trayRow = co_await model.loadThumbnail(newest, 128);
        say(row && trayRow ? "thumbnail shown" : "thumbnail none");
    };

    // Standard input closing (the driving test ending) stops the probe.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        const QByteArray line(buffer, int(got));
        if (line.contains("copy back") && !model.items().empty())
            say(model.restore(model.items().front(), false) ? "copied back" : "not copied back");
        if (line.contains("thumbnail")) {
            // Pinned items come first, then the newest: the newest picture is the first
            // unpinned one.
            const auto& items = model.items();
            const auto newest = std::find_if(items.begin(), items.end(), [](const kelmar::ClipboardRecord& item) {
                return item.kind == kelmar::ClipboardKind::image && !item.isPinned;
            });
            if (newest == items.end())
                say("thumbnail none");
            else
                showThumbnails(*newest);
        }
        if (measureStalls && line.contains("stall")) {
            longestStallNs = std::max(longestStallNs, sinceLastTurn.nsecsElapsed() - 2'000'000);
            say("stall " + QByteArray::number(double(longestStallNs) / 1e6, 'f', 1));
            longestStallNs = 0;
        }
    });

    // Signals are only noted in the handler; the event loop acts on them.
    QSocketNotifier stopSignal(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopSignal, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });

    if (reportMessages)
        QObject::connect(&model, &kelmar::ClipboardModel::messageChanged, &app,
                         [&model] { say("message " + model.message().toUtf8()); });

    qint64 reported = model.capture().lastChange();
    QTimer changes;
    if (reportChanges) {
        QObject::connect(&changes, &QTimer::timeout, &app, [&] {
            if (model.capture().lastChange() == reported)
                return;
            reported = model.capture().lastChange();
            say("handled " + QByteArray::number(reported));
        });
        changes.start(50);
    }

    // The first look at the clipboard sets up the clipboard connection and its atoms,
    // and the first capture looks up the active application: done now, so "ready" also
    // means the first copy is read as fast as the later ones (on a busy machine the
    // next owner could otherwise take the clipboard before the first is read). The
    // round trip to the X server also puts the clipboard watch in force.
    if (const QMimeData* current = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard))
        (void)current->formats();
    (void)kelmar::FrontmostApplication::localizedName();

    say("ready");
    return app.exec();
}
