#pragma once

#include <QObject>

class QSocketNotifier;

namespace kelmar {

// Turns the requests to end the process that arrive as signals (SIGTERM from the
// session or another program, SIGINT from a terminal, SIGHUP when the terminal or the
// session goes) into a Qt signal delivered on the GUI thread by the event loop. The
// signal handler itself only writes the signal number into a pipe.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    // Installs the handlers once per process and returns the one object that reports
    // them. QCoreApplication must exist. Until this is called the signals keep their
    // default action (the process ends at once).
    static TerminationSignals& install();

Q_SIGNALS:
    void received(int signalNumber);

private:
    TerminationSignals();
    void drain();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace kelmar
