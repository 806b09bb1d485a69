/*
 * Runs the two start-up update steps: recovery of an interrupted bundle exchange, then turning the
 * update receipt into a final update state. recoverInterruptedHostUpdate first waits, within a
 * limit, for any install run to release the exchange lock. Only if the exchange journal is still
 * there does it launch the bundled installer in recover mode, then judges the installer's exit
 * status and whether the journal is gone. reconcileHostUpdateReceiptFile gathers facts about the
 * running bundle, hands them to reconcileUpdateReceipt together with the state recovery left, and
 * deletes the receipt only for settled outcomes. Each failure becomes recoveryRequired, with the
 * same text used as the status line.
 */
#include "updates/host_update_startup.h"

#include "platform/app_bundle.h"
#include "platform/durable_file.h"
#include "platform/file_lock.h"
#include "platform/message_format.h"
#include "platform/update_exchange.h"
#include "updates/bundle_trust.h"
#include "updates/host_update_receipt.h"
#include "updates/host_update_reconciliation.h"
#include "platform/log_categories.h"
#include "platform/error_detail.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>

namespace kelmar {
namespace {

// The one text serves both as the state's reason and as the status message.
HostUpdateStartUpResult needsAttention(const QString& text)
{
    return {HostUpdateFlowState::recoveryRequired(text), text};
}

// Waits until no install run holds the bundle's exchange lock; false when the time ran out.
bool waitForExchangeLock(const QString& bundlePath, std::chrono::milliseconds limit)
{
    const QString lockPath = updateExchangeLockPath(bundlePath);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const auto probe = FileLock::tryLockShared(lockPath);
        // A shared lock only fails with EWOULDBLOCK while an install run holds the lock
        // exclusively. Any other error, such as a missing lock file, counts as free, so only real
        // contention makes this wait.
        if (probe || probe.error().code != EWOULDBLOCK)
            return true; // free, or no lock file at all
        // The time is checked after a failed probe, so at least one probe runs even with a zero
        // limit. With the default 30000 ms and 100 ms sleeps, that is about 300 probes.
        if (waited.elapsed() >= limit.count())
            return false;
        QThread::msleep(100);
    }
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo file(path);
    return file.isFile() && file.isExecutable();
}

} // namespace

QString bundledUpdateInstaller(const QString& bundlePath)
{
    return bundlePath + QStringLiteral("/Contents/Helpers/KelmarUpdateInstaller/KelmarUpdateInstaller");
}

bool hostUpdateRecoveryMayBeNeeded(const QString& bundlePath)
{
    return updateExchangeUnderWay(bundlePath);
}

std::optional<HostUpdateStartUpResult> recoverInterruptedHostUpdate(const QString& bundlePath,
                                                                    const HostUpdateRecoveryLimits& limits)
{
    if (!waitForExchangeLock(bundlePath, limits.exchangeWait)) {
        qCWarning(lcUpdates) << "An update installer still held the exchange lock after" << limits.exchangeWait.count() << "ms";
        return needsAttention(KELMAR_MESSAGE("Another update of this app is still being installed. Existing files were "
                                             "preserved; restart the app when it has finished."));
    }
    // The journal is checked only after the lock is free, so an install run that finished cleanly
    // during the wait leaves nothing to recover.
    if (!QFileInfo::exists(updateExchangeJournalPath(bundlePath)))
        return std::nullopt;

    const QString installer = bundledUpdateInstaller(bundlePath);
    if (!isExecutableFile(installer))
        return needsAttention(KELMAR_MESSAGE("An interrupted update needs recovery, but its updater helper is missing. "
                                             "Existing files were preserved."));

    QProcess helper;
    helper.setProgram(installer);
    // Recover mode for this bundle path.
    helper.setArguments({QStringLiteral("--recover"), QStringLiteral("1"), QStringLiteral("--app"), bundlePath});
    helper.setProcessChannelMode(QProcess::ForwardedOutputChannel); // its standard error is read below
    helper.setInputChannelMode(QProcess::ForwardedInputChannel);
    helper.start();
    if (!helper.waitForStarted())
        return needsAttention(
            englishMessage(KELMAR_MESSAGE("The interrupted update helper could not start: %@"),
                           ErrorDetail::process(helper.error(), helper.errorString(), lcUpdates())));
    // The limit is passed as int milliseconds; the default is 120000.
    if (!helper.waitForFinished(static_cast<int>(limits.helperRun.count()))) {
        // The journal lets a later run finish what this one was doing when it was stopped.
        helper.kill();
        // Waiting after the kill lets the process actually end before the QProcess object goes out
        // of scope.
        helper.waitForFinished();
        return needsAttention(englishMessage(
            KELMAR_MESSAGE("The interrupted update helper did not finish in time. The journal and app candidates were "
                           "preserved beside %@."),
            bundlePath));
    }
    // A crash counts as failure even if the reported exit code is 0.
    const bool succeeded = helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
    if (succeeded && !QFileInfo::exists(updateExchangeJournalPath(bundlePath)))
        return HostUpdateStartUpResult{
            HostUpdateFlowState::recovering(),
            KELMAR_MESSAGE("An interrupted update was safely recovered. Review the app version before continuing.")};
    if (succeeded) // an installer that reports success but leaves its journal did not recover anything
        return needsAttention(KELMAR_MESSAGE("The transaction journal remains present."));

    const QByteArray errorBytes = helper.readAllStandardError();
    QString reason = QString::fromUtf8(errorBytes);
    // Decoding and re-encoding gives back the same bytes only for valid UTF-8. Otherwise the
    // reason is left empty, and the message's last placeholder is filled with nothing.
    if (reason.toUtf8() != errorBytes)
        reason.clear(); // not valid UTF-8
    return needsAttention(englishMessage(KELMAR_MESSAGE("The interrupted update could not be recovered automatically. The "
                                                        "journal and app candidates were preserved beside %@. %@"),
                                         bundlePath, reason));
}

std::optional<HostUpdateStartUpResult> reconcileHostUpdateReceiptFile(const QString& receiptPath,
                                                                      const std::optional<QString>& bundlePath,
                                                                      const HostUpdateFlowState& current)
{
    // An unreadable or undecodable file still goes on, with the receipt left empty, so
    // reconcileUpdateReceipt reports it as unreadable.
    if (!QFileInfo::exists(receiptPath))
        return std::nullopt;
    std::optional<HostUpdateReceipt> receipt;
    if (const auto bytes = readWholeFile(receiptPath)) {
        if (auto decoded = HostUpdateReceipt::decode(*bytes))
            receipt = std::move(*decoded);
    }

    ReceiptReconciliationInput input;
    input.current = current;
    // Without a bundle path the identifier stays absent, so reconciliation fails on the identity
    // check.
    if (bundlePath) {
        input.journalExists = QFileInfo::exists(updateExchangeJournalPath(*bundlePath));
        if (const auto bundle = AppBundle::open(*bundlePath)) {
            input.bundleIdentifier = bundle->identifier();
            input.version = bundle->shortVersion();
            input.build = bundle->version();
        }
        // Whenever the receipt could be read, whatever the outcome.
        if (receipt)
            input.trusted = relaunchedBundleIsTrusted(*bundlePath, receipt->teamID);
    }
    const HostUpdateFlowState outcome = reconcileUpdateReceipt(receipt, input);
    // Only succeeded and rolledBack remove the file, as receiptIsSettled decides.
    if (receiptIsSettled(outcome))
        QFile::remove(receiptPath); // a failure leaves it for the next start, which decides the same
    return HostUpdateStartUpResult{outcome, outcome.userMessage()};
}

} // namespace kelmar
