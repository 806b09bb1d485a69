#pragma once

#include "installer/install_failure.h"
#include "installer/transaction_error.h"
#include "installer/update_transaction_journal.h"
#include "platform/expected.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace kelmar {

// Exchanges the installed application bundle for a verified new build so that a crash,
// a power loss or a failed relaunch at any moment leaves a state that recovery can finish
// or undo. The journal beside the bundle names the three bundles and the phase reached,
// and is made durable before every step that relies on it. No bundle is ever deleted: a
// bundle set aside is renamed inside the application's folder.
class UpdateTransaction final {
public:
    UpdateTransaction() = delete;

    using Phase = UpdatePhase;
    using Journal = UpdateTransactionJournal;
    using TransactionError = kelmar::TransactionError;
    using Result = Expected<void, InstallFailure>;

    // ".<Name>.app.kelmar-update.json" beside the bundle.
    static QString journalURL(const QString& app);
    // ".<Name>.app.kelmar-update.lock" beside the bundle: an install run holds an exclusive
    // lock on it from before it ends the application until it has finished or rolled back,
    // so the relaunch watchdog can tell that an exchange is under way.
    static QString exchangeLockURL(const QString& app);
    // "." + base + ".candidate-" + UUID + ".app" beside the bundle.
    static QString newCandidateURL(const QString& app);
    // base + ".<kind>-" + UUID + ".app" beside the bundle ("interrupted" or "failed").
    static QString parkedURL(const QString& app, const char* kind);

    // Links resolved and the path standardized; for a path that does not exist, the same
    // for its folder with the last component appended.
    static QString canonicalURL(const QString& path);

    static Result validatePaths(const Journal& journal, const QString& app);
    static Result writeDurably(const Journal& journal, const QString& location);
    static Result syncDirectory(const QString& folder);
    static Result removeJournal(const QString& location);

    // The transaction's candidate, app and backup paths and texts (its phase is ignored).
    static Result markReady(const Journal& transaction);
    static Result commit(const Journal& transaction);
    static Result rollback(const QString& app);
    static Result recover(const QString& app);

    // Trust readers: none of them fails; every failure reads as no (or nothing).
    static std::optional<nlohmann::json> freshInfoDictionary(const QString& bundle);
    static std::optional<QString> certificatePolicy(const QString& bundle);
    static bool permitsExpectedTeam(const QString& identity);
    static bool runCodesign(const QString& bundle, const QString& expectedTeam);
    static bool isTrustedBundle(const QString& bundle, const QString& bundleID, const QString& expectedTeam);
    static bool isExpectedApp(const QString& bundle, const Journal& journal);

    static inline const QString alreadyExistsText =
        QStringLiteral("A transaction journal, candidate, or recovery destination already exists.");
};

} // namespace kelmar
