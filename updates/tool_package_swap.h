#pragma once

#include "platform/expected.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kelmar {

// Why a package swap or its recovery failed; the description is shown to the user.
class ToolPackageSwapError final {
public:
    enum class Case { operation, stateMismatch };

    static ToolPackageSwapError operation(QString text) { return {Case::operation, std::move(text)}; }
    static ToolPackageSwapError stateMismatch() { return {Case::stateMismatch, {}}; }

    Case kind = Case::operation;
    QString text; // the text of operation

    QString description() const;
    bool operator==(const ToolPackageSwapError&) const = default;
};

// Puts a new companion bundle (the candidate) in place of the installed one (the
// destination, in the same folder) so that a crash or power loss at any moment leaves a
// state the next start can finish or undo. A small durable journal beside the destination
// is written before anything moves; the exchange itself is one atomic rename; the previous
// bundle moves to a recovery name beside it and is never deleted.
//
// Names beside a destination "Foo.app": the journal ".kelmar-package-Foo.app.json", the
// previous bundle "Foo.previous-<UUID>.app", a candidate that was never installed
// "Foo.interrupted-<UUID>.app", a bundle taken out of place after a failure
// "Foo.failed-<UUID>.app".
class ToolPackageSwap final {
public:
    ToolPackageSwap() = delete;

    struct Journal final {
        QString candidatePath;
        QString destinationPath;
        QString recoveryPath; // "" when there was no previous bundle
        bool hadPrevious = false;
        quint64 candidateInode = 0; // 0 when it could not be read
        quint64 previousInode = 0;  // 0 when there was none or it could not be read

        QByteArray encoded() const;
        // All six fields are required, with their types; anything else is an error.
        static Expected<Journal, ToolPackageSwapError> decode(const QByteArray& bytes);
        bool operator==(const Journal&) const = default;
    };

    // The step that makes the swap count: it may fail, and the swap is then rolled back.
    using Commit = std::function<Expected<void, QString>()>;

    static QString journalPath(const QString& destination);

    // Swaps the candidate into place and runs the commit. Returns the recovery path of the
    // previous bundle, or nothing when there was none. On a failure everything is rolled
    // back (the previous bundle back in place) before the error is returned.
    static Expected<std::optional<QString>, ToolPackageSwapError> replace(const QString& candidate, const QString& destination,
                                                                          const Commit& commit);

    // Finishes or undoes the swap a journal left behind, by comparing the inodes it
    // recorded with what is on disk now, then removes the journal. A journal that cannot
    // be read, points outside its own folder or describes a state it cannot settle is left
    // in place and reported.
    static Expected<void, ToolPackageSwapError> recover(const QString& journalPath);

    // Recovers every journal of a folder; returns one issue line per journal left unsettled.
    static QStringList recoverAll(const QString& folder);

    // fsync of a folder.
    static Expected<void, ToolPackageSwapError> syncDirectory(const QString& folder);
    // Writes a journal durably: temporary file beside it, fsync, rename, folder fsync.
    static Expected<void, ToolPackageSwapError> writeJournal(const Journal& journal, const QString& path);
};

} // namespace kelmar
