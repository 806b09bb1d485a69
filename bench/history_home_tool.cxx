// Prepares a home folder for measuring the real program: a history of N generated
// items (texts, rich texts, small images) sealed under a history key file, and the
// settings of a completed first run with monitoring on, the copy sound off and no Google
// Drive account (that run found no sign-in token in the keyring and recorded it).
//
//   kelmar_history_home HOME [items]      (default 5000 items)
//
// The program then runs with HOME, XDG_CONFIG_HOME=HOME/.config,
// XDG_DATA_HOME=HOME/.local/share and XDG_CACHE_HOME=HOME/.cache.
#include "bench/support/generated_history.h"
#include "history/clipboard_model.h"
#include "history/clipboard_secure_storage.h"
#include "platform/crypto.h"
#include "platform/durable_file.h"
#include "platform/paths.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace kelmar;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s HOME [items]\n", argv[0]);
        return 2;
    }
    const QString home = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int items = argc > 2 ? std::atoi(argv[2]) : 5000;
    for (const auto& [variable, below] : {std::pair{"XDG_DATA_HOME", ".local/share"},
                                          std::pair{"XDG_CONFIG_HOME", ".config"},
                                          std::pair{"XDG_CACHE_HOME", ".cache"}}) {
        const QString folder = home + QLatin1Char('/') + QLatin1String(below);
        QDir().mkpath(folder);
        qputenv(variable, folder.toUtf8());
    }
    qputenv("HOME", home.toUtf8());
    QCoreApplication app(argc, argv);

    // The program finds the key in the key file, without asking a keychain.
    const QString keyFile = ClipboardSecureStorage::keyFilePath();
    if (!createPrivateFolder(QFileInfo(keyFile).path()) ||
        !writeFileAtomically(keyFile, crypto::randomBytes(crypto::aesGcmKeyLength))) {
        std::fprintf(stderr, "could not write the history key file\n");
        return 1;
    }
    bench::writeGeneratedHistory(items, bench::GeneratedHistoryMix{});

    UserDefaults& defaults = UserDefaults::standard();
    defaults.setInteger(Settings::maximumItems.name, std::min(items, int(ClipboardModel::maximumItemLimit)));
    defaults.setBool(Settings::copySound.name, false);
    defaults.setBool(Settings::onboardingCompleted.name, true);
    defaults.setBool(Settings::key(Settings::googleDriveTokenStored), false);
    std::printf("%d items in %s\n", items, qPrintable(ClipboardModel::historyFolder()));
    return 0;
}
