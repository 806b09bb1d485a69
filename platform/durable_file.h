#pragma once

#include "platform/expected.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace kelmar {

// Why a durable write failed, and at which step.
struct FileError final {
    enum class Step { createFolder, createTemporary, write, rename, permissions, read, open, stat };
    Step step = Step::write;
    int posixError = 0; // errno of the failing call
    QString path;

    QString description() const;
};

// Creates the folder and any missing parents; new folders get mode 0700, existing ones are left alone.
Expected<void, FileError> createPrivateFolder(const QString& path);

// Writes bytes to a new 0600 file beside the destination (opened O_EXCL|O_NOFOLLOW),
// fsyncs it, renames it over the destination and fsyncs the folder. On any failure
// the previous destination is untouched and the temporary file is gone.
// The temporary file is named temporaryPrefix followed by a random UUID.
Expected<void, FileError> writeFileAtomically(const QString& destination, const QByteArray& bytes,
                                              const QString& temporaryPrefix = QStringLiteral(".tmp-"));

// Stands in for a program dying between two of its writes, for tests that run several
// programs in one process: the gate is asked, with the file's destination, just before
// each atomic write lands, while every other one waits; false drops the write as if the
// program had died just before it (the call reports success: nobody is left to tell).
// An empty gate lets every write land.
using AtomicWriteGate = std::function<bool(const QString& destination)>;
void setAtomicWriteGate(AtomicWriteGate gate);
// Runs `work` while no atomic write lands, once a gate is set (a test taking what is on
// disk at one moment).
void whileNoAtomicWriteLands(const std::function<void()>& work);

// Reads a whole file; fails with the errno of the open or read.
Expected<QByteArray, FileError> readWholeFile(const QString& path);

// fsyncs a folder so that a rename inside it is durable.
Expected<void, FileError> syncFolder(const QString& path);

} // namespace kelmar
