#pragma once

#include "platform/expected.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar {

// Why an in-app registration stopped or ended short.
struct ClipboardAccountError final {
    enum class Kind {
        firebase,                 // the identity service refused a call; `detail` is its error code
        configurationUnavailable, // the vendor has not set up in-app registration, or said so unusably
        invalidResponse,          // the sign-up reply carried no token
        profileSetup,             // the vendor refused the profile draft
        network,                  // an identity call got an answer that was not an HTTP answer
        transfer,                 // a request did not get through; `detail` is the network layer's reason
        timedOut,                 // a request had no whole answer within its time-out
        notConfigured,            // an origin setting holds no usable https address
        unreadableReply,          // an answer passed the size cap
    };

    Kind kind = Kind::firebase;
    QString detail;

    // A complete English sentence for the user (a runtime message); the vendor host
    // completes the profile-setup sentence.
    QString description(const QString& vendorHost) const;
    // The network or the service's availability stopped the run, not what was typed.
    bool isUnreached() const;
};

// How long each kind of registration request may take, without progress or in all. The
// application always waits these defaults; only tests shorten them.
struct ClipboardAccountRegistrationTimeOuts final {
    int configurationMilliseconds = 12'000;
    int identityCallMilliseconds = 15'000;
    int profileDraftMilliseconds = 12'000;
};

// Creates a free vendor account inside the application: checks the four inputs, fetches
// the identity project's client configuration from the vendor, creates the account at
// the identity service, sets its name, registers the profile draft at the vendor and
// asks for the verification e-mail. It never signs the user in. The identity project's
// API key comes with each configuration, lives for one run and is never stored or logged.
class ClipboardAccountRegistration final {
public:
    // The trimmed inputs that passed the checks.
    struct Checked final {
        QString name;
        QString email;
        QString password;
    };

    // The inputs of the form, to say which one a refusal is about.
    enum class Input { none, name, email, passphrase, confirmation };

    // An input the checks or the identity service refused: the English text, and the input.
    struct Refusal final {
        QString message;
        Input input = Input::none;
    };

    // The checks in order; the first failure, or the trimmed inputs. The pass phrase and
    // its confirmation are taken exactly as typed.
    static Expected<Checked, Refusal> check(const QString& name, const QString& email, const QString& password,
                                            const QString& confirmation);
    // At least 12 characters and at least five words split at white space.
    static bool isValidPassphrase(const QString& passphrase);

    // How a run ended.
    struct Outcome final {
        QString message; // the English text that ends the run
        // No service judged what was typed: a request did not get through, timed out or
        // got no readable answer, or registration is not available now. The form keeps it.
        bool unreached = false;
        // The input that was refused, if one was; the others may be used again.
        Input refused = Input::none;
        // The account exists now: what was typed has been used.
        bool created = false;
    };

    // Runs the five requests one after another and returns how the run ended; the first
    // failure ends it (a refused profile draft too: no verification e-mail is asked for
    // then). A request that times out says so in the same words as a sign-in does.
    using TimeOuts = ClipboardAccountRegistrationTimeOuts;
    static QCoro::Task<Outcome> run(std::optional<QUrl> vendorOrigin, std::optional<QUrl> identityOrigin, Checked input,
                                    TimeOuts timeOuts = {});

    static constexpr int maximumNameLength = 80;
    // No real answer of the vendor or the identity service comes near this size.
    static constexpr qint64 maximumAnswerBytes = 1024 * 1024;
};

} // namespace kelmar
