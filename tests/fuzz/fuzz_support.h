#pragma once

// What every fuzz harness shares: a check that stops the run with the reason, the input as
// a byte array, and a private home so that no harness touches the user's own files.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A property the decoder must keep for every input. A broken one aborts, which both
// libFuzzer and the corpus replay report as a failure with the input that caused it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace kelmar::fuzz {

inline QByteArray inputBytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Once per process: HOME, the XDG folders and TMPDIR point into a fresh temporary folder,
// the keychain is an in-memory one, and a QCoreApplication exists for the classes that
// need an event loop object (file watchers, queued signals).
void prepareProcess();

// The private folder prepareProcess() made; harnesses keep their scratch files below it.
QString processFolder();

// An empty folder below processFolder() with this name, emptied first when it exists.
QString freshFolder(const QString& name);

} // namespace kelmar::fuzz
