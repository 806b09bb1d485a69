/*
 * Installs one handler for SIGTERM, SIGINT and SIGHUP that writes the signal number as one byte
 * into a non-blocking pipe. A notifier on the read end calls drain(), which emits received() once
 * for each byte, on the object's thread.
 */
#include "platform/termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace kelmar {
namespace {

// Global because the handler is a plain function that cannot reach any object.
int pipeEnds[2] = {-1, -1};

void handleSignal(int signalNumber)
{
    // write() may change errno, and the code the signal interrupted may still be reading it.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a pending request; nothing is lost by dropping this one.
    (void)!::write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals& TerminationSignals::install()
{
    // Kept until the process ends: the handlers write into its pipe.
    static TerminationSignals* const instance = new TerminationSignals;
    return *instance;
}

TerminationSignals::TerminationSignals()
{
    Q_ASSERT(QCoreApplication::instance());
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        qFatal("The pipe for termination signals could not be created.");
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });

    struct sigaction action {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes most system calls that the handler interrupted, instead of letting them
    // fail with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
}

void TerminationSignals::drain()
{
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = ::read(pipeEnds[0], &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes, or EAGAIN on the non-blocking read end, means the pipe is empty.
        if (n != 1)
            return;
        Q_EMIT received(byte);
    }
}

} // namespace kelmar

#include "moc_termination_signals.cpp"
