#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace kelmar::testing {

// The vendor's release host, faked on 127.0.0.1 over TLS from the test authority: it
// serves the release catalog and archives from a table of paths, can redirect a path
// elsewhere, and records the paths and Accept headers it was asked for.
class FakeReleaseHost final {
public:
    FakeReleaseHost();
    ~FakeReleaseHost();

    quint16 port() const { return port_; }
    // "127.0.0.1:<port>", the form the release-host setting takes.
    QString hostSetting() const;
    QUrl url(const QString& path) const;

    void serve(const QString& path, const QByteArray& body, int status = 200);
    // Answers the path with a 302 to the given address.
    void redirect(const QString& path, const QUrl& to);

    QStringList requestedPaths() const;
    QByteArray lastAcceptHeader() const;

private:
    class Server;
    std::unique_ptr<Server> server_;
    quint16 port_ = 0;
};

} // namespace kelmar::testing
