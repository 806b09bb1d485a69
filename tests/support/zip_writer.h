#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace kelmar::testing {

// One entry of a hand-made ZIP archive; paths are written exactly as given, so tests can
// make hostile archives ("..", absolute paths, backslashes, links out, set-id bits…).
struct ZipEntry final {
    enum class Type { file, directory, link };

    QString path;
    Type type = Type::file;
    QByteArray content;
    int mode = 0644;
    QString linkTarget;

    static ZipEntry file(QString path, QByteArray content, int mode = 0644) { return {std::move(path), Type::file, std::move(content), mode, {}}; }
    static ZipEntry folder(QString path, int mode = 0755) { return {std::move(path), Type::directory, {}, mode, {}}; }
    static ZipEntry link(QString path, QString target) { return {std::move(path), Type::link, {}, 0777, std::move(target)}; }
};

void writeZip(const QString& zipPath, const std::vector<ZipEntry>& entries);

// The entries of a folder tree, each path starting with the folder's own name (the way an
// update archive holds one top-level bundle folder). Links are stored as links.
std::vector<ZipEntry> entriesOfFolder(const QString& folder);

} // namespace kelmar::testing
