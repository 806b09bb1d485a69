#pragma once

#include "platform/single_instance_message.h"
#include "platform/unique_fd.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <variant>

#include <sys/types.h>

class QSocketNotifier;
class QTimer;

namespace kelmar {

// Why this process could neither become the one instance nor reach it.
struct SingleInstanceError final {
    enum class Code {
        unsafeFolder,    // the runtime folder is not a private folder of this user
        pathTooLong,     // the socket path does not fit a local socket address
        systemCall,      // a system call failed; errorNumber holds why
        noAnswer,        // another instance holds the lock but never took the request
        invalidMessage,  // the request cannot be sent (it breaks the message rules)
    };
    Code code = Code::systemCall;
    QString path;
    int errorNumber = 0;

    QString description() const;
};

// One running instance per user. The first process to take an exclusive lock on
// "<folder>/instance.lock" is the instance; it listens on the local socket
// "<folder>/instance.socket" in the same private folder. A later start hands its request
// (SingleInstanceMessage) to that socket and ends without touching anything else.
//
// The lock is taken with flock, so it is released by the kernel however the instance
// ends (a crash, SIGKILL); a socket file left behind is replaced by the next instance,
// which holds the lock while it does so. The socket answers only peers of the same user
// (checked with SO_PEERCRED) that send one well-formed line within the limits.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    // The per-user folder for the lock and the socket:
    // "com.kelmar.clipboard" in the runtime folder (runtimeDirectory(): $XDG_RUNTIME_DIR
    // when it is this user's and private, else the private temporary folder).
    static QString defaultFolder();

    // The names of the lock and the socket inside the folder.
    static constexpr const char* lockFileName = "instance.lock";
    static constexpr const char* socketFileName = "instance.socket";

    // Creates the folder when missing and makes sure it is a folder of this user that
    // nobody else can enter (other per-user locks may live in it too).
    static std::optional<SingleInstanceError> preparePrivateFolder(const QString& folder);

    // The process number of the instance that holds the lock in the folder, if one runs.
    // An instance creates its socket file after it took the lock, so a watcher of the
    // folder learns of each new instance from that file appearing.
    static std::optional<pid_t> runningInstance(const QString& folder);

    // This process is the instance (it holds the lock), or its request was handed over.
    struct Claimed {
        std::unique_ptr<SingleInstance> instance;
    };
    struct Forwarded {
        bool acknowledged = false; // the instance confirmed it took the request
    };
    using Outcome = std::variant<Claimed, Forwarded>;

    // Takes the lock, or hands the message to the instance that holds it (without a
    // message it only finds that one runs). While the lock is held but nobody answers yet
    // (the instance is still starting, or just ending), it tries again until `patience`
    // has passed. Safe before QCoreApplication exists; call it first thing.
    static std::variant<Claimed, Forwarded, SingleInstanceError>
    claimOrForward(const QString& folder, const std::optional<SingleInstanceMessage>& message,
                   std::chrono::milliseconds patience = std::chrono::milliseconds(1600));

    ~SingleInstance() override;

    QString folder() const { return folder_; }
    QString socketPath() const;

    // Starts taking requests from the event loop (QCoreApplication must exist). Requests
    // sent before are kept by the socket until then.
    void startServing();
    // Stops taking requests and removes the socket file; the lock stays held until this
    // object goes, so no other instance starts meanwhile.
    void stopServing();

    // The most connections read at the same time, and how long one may take.
    static constexpr int maximumPendingConnections = 16;
    static constexpr std::chrono::milliseconds connectionTimeout{2000};

Q_SIGNALS:
    // A well-formed request of a process of the same user.
    void messageReceived(const kelmar::SingleInstanceMessage& message);

private:
    struct Connection;

    SingleInstance(QString folder, UniqueFd lock, UniqueFd listener);
    void acceptConnections();
    void readFrom(int fd);
    void dropConnection(int fd);

    QString folder_;
    UniqueFd lock_;
    UniqueFd listener_;
    QSocketNotifier* listenerNotifier_ = nullptr;
    std::map<int, std::unique_ptr<Connection>> connections_;
};

} // namespace kelmar
