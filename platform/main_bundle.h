#pragma once

#include "platform/app_bundle.h"

#include <QString>

#include <optional>

namespace kelmar {

// The application folder the running program belongs to, the way the program learns its
// own identifier, version and build: from Contents/Info.json of that folder, read fresh.
// A program that does not run from an application folder (a loose build program, a
// test) has no bundle, and says so instead of guessing a version.
class MainBundle final {
public:
    MainBundle() = delete;

    // The running program's own path (/proc/self/exe); nothing when it cannot be read or
    // is not valid text in the file-name encoding.
    static std::optional<QString> programPath();

    // The bundle of the running program; nothing outside an application folder.
    static std::optional<AppBundle> current();
    // The bundle whose Contents/MacOS/<CFBundleExecutable> is this program file.
    static std::optional<AppBundle> containing(const QString& programPath);

    // For the log: "version 1.0.0 (build 7)", or that the program runs outside an
    // application folder and its version is unknown.
    static QString versionDescription(const std::optional<AppBundle>& bundle);
};

} // namespace kelmar
