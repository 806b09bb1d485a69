#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace kelmar {

// One language's translation folder "<code>.lproj" inside a resources folder, with its
// default table "Localizable.strings" (keys are the exact English texts).
class ClipboardLanguageBundle final {
public:
    // The folder "<resources>/lproj/<code>.lproj", where <resources> is the given
    // resources folder, or the program's own (platform/resource_locator.h) when none is
    // given. Nothing when the folder does not exist or the code could name another
    // folder (it is empty, ".", "..", or contains "/").
    static std::optional<ClipboardLanguageBundle> open(const QString& code,
                                                       const std::optional<QString>& resources = std::nullopt);

    QString folderPath() const { return folderPath_; }

    // The table's value for the key, or the fallback when the table has no entry for it
    // (or the folder holds no readable table).
    QString localizedString(const QString& key, const QString& fallback) const;

private:
    using Table = QHash<QString, QString>;
    ClipboardLanguageBundle(QString folderPath, std::shared_ptr<const Table> table);

    QString folderPath_;
    std::shared_ptr<const Table> table_;
};

} // namespace kelmar
