#pragma once

// The clipboard history in a process of its own (the capture probe of tests/history/e2e,
// KELMAR_CAPTURE_PROBE), monitoring the X server of DISPLAY, and another program's copies
// made with xclip: capture as the user meets it.
#include "bench/support/generated_history.h"
#include "history/clipboard_secure_storage.h"
#include "platform/crypto.h"
#include "platform/durable_file.h"
#include "platform/keychain.h"
#include "platform/paths.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QByteArray>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>

#include <memory>
#include <optional>

namespace kelmar::bench {

// The history a capture probe opens, in this process's (throwaway) home: `items` generated
// items, up to `maximumItems` kept, no copy sound, past the first start. The probe reads it
// with the key file this process writes it with.
inline bool prepareProbeHistory(int items, int maximumItems)
{
    const QString keyFile = ClipboardSecureStorage::keyFilePath();
    if (!createPrivateFolder(QFileInfo(keyFile).path()) ||
        !writeFileAtomically(keyFile, crypto::randomBytes(crypto::aesGcmKeyLength)))
        return false;
    Keychain::setShared(std::make_shared<InMemoryKeychain>());
    writeGeneratedHistory(items, GeneratedHistoryMix{});
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setInteger(Settings::maximumItems.name, maximumItems);
    defaults.setBool(Settings::copySound.name, false);
    defaults.setBool(Settings::onboardingCompleted.name, true);
    return true;
}

class CaptureProbe final {
public:
    explicit CaptureProbe(const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral(KELMAR_CAPTURE_PROBE), arguments);
        process_.waitForStarted(10000);
        ready_ = waitForLine("ready", 30000).has_value();
    }
    ~CaptureProbe()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000))
            process_.kill();
    }
    CaptureProbe(const CaptureProbe&) = delete;
    CaptureProbe& operator=(const CaptureProbe&) = delete;

    bool ready() const { return ready_; }
    qint64 pid() const { return process_.processId(); }
    // Hands the probe one line on its standard input.
    void send(const QByteArray& line)
    {
        process_.write(line + '\n');
        process_.waitForBytesWritten(5000);
    }

    // The rest of the first line the probe prints from now on that begins with `start`
    // (lines before it are passed over); none after `milliseconds`.
    std::optional<QByteArray> waitForLine(const QByteArray& start, int milliseconds)
    {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            for (qsizetype end = output_.indexOf('\n'); end >= 0; end = output_.indexOf('\n')) {
                const QByteArray line = output_.left(end);
                output_.remove(0, end + 1);
                if (line.startsWith(start))
                    return line.mid(start.size());
            }
            if (waited.elapsed() > milliseconds || process_.state() != QProcess::Running)
                return std::nullopt;
            process_.waitForReadyRead(50);
            output_ += process_.readAll();
        }
    }

private:
    QProcess process_;
    QByteArray output_;
    bool ready_ = false;
};

} // namespace kelmar::bench
