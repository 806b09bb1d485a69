#pragma once

// What every fuzz harness shares: a check that stops the run with the reason, the input as
// a byte array, and a private home so that no harness touches the user's own files.

#include <QByteArray>
#include <QString>

#include <algorithm>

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

// A harness's entry point: KELMAR_FUZZ_HARNESS(<name>) { ... }. With libFuzzer each harness
// is its own program and this is its LLVMFuzzerTestOneInput; the corpus replay holds every
// harness in one program (KELMAR_FUZZ_REPLAY), which runs the one named on its command line.
#ifdef KELMAR_FUZZ_REPLAY
#define KELMAR_FUZZ_HARNESS(name)                                                                  \
    static int kelmarFuzzHarness_##name(const uint8_t* data, size_t size);                         \
    [[maybe_unused]] static const bool kelmarFuzzHarnessListed_##name =                            \
        kelmar::fuzz::listHarness(#name, &kelmarFuzzHarness_##name);                               \
    static int kelmarFuzzHarness_##name(const uint8_t* data, size_t size)
#else
#define KELMAR_FUZZ_HARNESS(name) extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
#endif

namespace kelmar::fuzz {

#ifdef KELMAR_FUZZ_REPLAY
using HarnessEntry = int (*)(const uint8_t* data, size_t size);

// Adds a harness to the replay program's list (before main runs); a name given twice aborts.
bool listHarness(const char* name, HarnessEntry entry);
#endif

inline QByteArray inputBytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// A SHA-256 written as 64 hexadecimal digits, either case.
inline bool isHexDigest(const QString& text)
{
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
           });
}

// Once per process: HOME, the XDG folders and TMPDIR point into a fresh temporary folder,
// the keychain is an in-memory one, and a QCoreApplication exists for the classes that
// need an event loop object (file watchers, queued signals).
void prepareProcess();

// The private folder prepareProcess() made; harnesses keep their scratch files below it.
QString processFolder();

// An empty folder below processFolder() with this name, emptied first when it exists.
QString freshFolder(const QString& name);

// Writes a file whole, replacing it; a failure stops the run.
void writeFile(const QString& path, const QByteArray& bytes);

} // namespace kelmar::fuzz
