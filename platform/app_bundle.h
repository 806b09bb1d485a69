#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace kelmar {

// An application folder in the bundle layout:
//   <Name>.app/Contents/Info.json        the bundle information, one JSON object
//   <Name>.app/Contents/MacOS/<program>  the program named by CFBundleExecutable
//   <Name>.app/Contents/Resources/…      everything else the program reads
// The layout and the "CFBundle…" keys are those of the other platform's application
// bundles, kept on purpose: release archives, their signatures and the journaled update
// exchange work on whole folders of this shape, and the keys are what those archives
// carry. The information is read from disk at every use, never cached.
class AppBundle final {
public:
    static constexpr const char* infoRelativePath = "Contents/Info.json";
    static constexpr const char* executableFolderRelativePath = "Contents/MacOS";

    static constexpr const char* identifierKey = "CFBundleIdentifier";
    static constexpr const char* shortVersionKey = "CFBundleShortVersionString";
    static constexpr const char* versionKey = "CFBundleVersion";
    static constexpr const char* executableKey = "CFBundleExecutable";

    // The JSON object in Contents/Info.json; nothing when the file cannot be read, is
    // larger than 1 MiB, is not JSON or is not an object.
    static std::optional<nlohmann::json> readInfo(const QString& bundlePath);
    // The value of a key when it is a text; nothing when absent or of another type.
    static std::optional<QString> infoText(const nlohmann::json& info, const char* key);

    // The bundle whose Contents/MacOS folder holds the program file, when the program
    // lies in that layout beside a Contents/Info.json; nothing for a loose program.
    static std::optional<QString> containing(const QString& programPath);
    // The same for the running program (/proc/self/exe).
    static std::optional<QString> containingRunningProgram();

    // Opens a bundle: the path names a folder whose information can be read.
    static std::optional<AppBundle> open(const QString& bundlePath);

    const QString& path() const { return path_; }
    const nlohmann::json& info() const { return info_; }
    std::optional<QString> identifier() const { return infoText(info_, identifierKey); }
    std::optional<QString> shortVersion() const { return infoText(info_, shortVersionKey); }
    std::optional<QString> version() const { return infoText(info_, versionKey); }

    // Contents/MacOS/<CFBundleExecutable> when the name is a plain file name and the file
    // is an executable regular file; nothing otherwise.
    std::optional<QString> executablePath() const;

private:
    AppBundle(QString path, nlohmann::json info) : path_(std::move(path)), info_(std::move(info)) {}

    QString path_;
    nlohmann::json info_;
};

} // namespace kelmar
