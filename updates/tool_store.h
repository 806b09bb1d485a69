#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

namespace kelmar {

// The update and tools service: keeps the application current from the release catalog
// and installs the companion applications. Created on first use, on the GUI thread, by
// the application's launch; kept until the process ends.
//
// Only its entry points exist so far. The start-up recovery of an interrupted update,
// the receipt and tool-record reconciliation, and the release check itself attach here.
class ToolStore final : public QObject {
    Q_OBJECT

public:
    static ToolStore& shared();

    // Runs the release check when automatic updates are on and the last automatic check
    // is a day old. No check exists yet, so nothing is checked and nothing is reported.
    QCoro::Task<void> checkForAppUpdateIfDue();

private:
    ToolStore() = default;
};

} // namespace kelmar
