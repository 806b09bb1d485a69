/*
 * Tests SystemLibrary, which opens shared libraries only by a bare soname and resolves named
 * functions into typed pointers, reporting failures as text. It also tests two loaders built on
 * it. ArchiveLibrary turns any load failure into a SafeArchiveError of kind libraryMissing and
 * hands out one shared loaded library. CanberraLibrary reports failures in the dynamic loader's
 * words. The test binary calls libarchive directly, so its own archive_version_number serves as
 * the reference for pointers resolved through the loader.
 */
#include "platform/archive_library.h"
#include "platform/canberra_library.h"
#include "platform/system_library.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace kelmar;

namespace {

constexpr const char* absentSoname = "libkelmar-absent-test.so.0";

TEST(SystemLibraryTest, OpensALibraryByItsNameAndResolvesItsFunctions)
{
    auto library = SystemLibrary::open("libarchive.so.13");
    ASSERT_TRUE(library) << library.error().toStdString();
    decltype(&archive_version_number) version = nullptr;
    ASSERT_TRUE(library->resolve(version, "archive_version_number"));
    ASSERT_NE(version, nullptr);
    // Matching the directly linked function shows that the resolved pointer reaches the same
    // library.
    EXPECT_EQ(version(), archive_version_number());
}

TEST(SystemLibraryTest, ReportsAMissingFunctionAsAnErrorAndLeavesThePointerUnset)
{
    auto library = SystemLibrary::open("libarchive.so.13");
    ASSERT_TRUE(library);
    decltype(&archive_version_number) function = nullptr;
    const auto resolved = library->resolve(function, "archive_kelmar_absent_function");
    ASSERT_FALSE(resolved);
    EXPECT_TRUE(resolved.error().contains("archive_kelmar_absent_function")) << resolved.error().toStdString();
    // On failure the pointer is left null, and the error names the symbol that was asked for.
    EXPECT_EQ(function, nullptr);
}

TEST(SystemLibraryTest, RefusesEveryNameThatIsAPathEvenToTheRealLibrary)
{
    // The path of the very library that opens fine by its name.
    Dl_info info{};
    // dladdr gives the file the linked archive_version_number came from, which is an absolute path
    // to the very library that opened by name.
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&archive_version_number), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    const QByteArray realPath = info.dli_fname;
    ASSERT_TRUE(realPath.startsWith('/')) << realPath.constData();

    // Absolute, dot-relative, slash-containing, parent-relative and empty names are all refused. A
    // name with a slash would make dlopen take it as a path instead of searching the library
    // directories.
    for (const QByteArray& name : {realPath, QByteArray("./libarchive.so.13"), QByteArray("lib/libarchive.so.13"),
                                   QByteArray("../libarchive.so.13"), QByteArray()}) {
        const auto opened = SystemLibrary::open(name.constData());
        EXPECT_FALSE(opened) << name.constData();
    }
}

TEST(SystemLibraryTest, ReportsALibraryItCannotOpenWithTheLoadersWords)
{
    const auto opened = SystemLibrary::open(absentSoname);
    ASSERT_FALSE(opened);
    // The error carries the dynamic loader's message, which names the soname it could not find.
    EXPECT_TRUE(opened.error().contains(absentSoname)) << opened.error().toStdString();
}

// A library that is not there, and one that is there but is not the one asked for (so lacks
// its functions): both are the archive library's own error, never a crash.
TEST(ArchiveLibraryTest, ReportsALibraryItCannotLoadAsLibraryMissing)
{
    // libc.so.6 opens but lacks the archive functions. Both failures end as the same kind, with
    // the loader text kept in detail while description() stays one fixed sentence.
    for (const char* soname : {absentSoname, "libc.so.6"}) {
        const auto loaded = ArchiveLibrary::load(soname);
        ASSERT_FALSE(loaded) << soname;
        const SafeArchiveError& error = loaded.error();
        EXPECT_EQ(error.kind, SafeArchiveError::Kind::libraryMissing) << soname;
        EXPECT_EQ(error.description(), QStringLiteral("The archive library could not be loaded."));
        EXPECT_FALSE(error.detail.isEmpty()) << soname;
        EXPECT_FALSE(error.isUnsafeContent());
    }
}

TEST(ArchiveLibraryTest, LoadsTheSystemsLibraryOnceWithEveryFunction)
{
    const auto first = ArchiveLibrary::shared();
    ASSERT_TRUE(first) << first.error().detail.toStdString();
    const auto second = ArchiveLibrary::shared();
    ASSERT_TRUE(second);
    // Both calls give the same library object, so shared() loads once and then reuses it.
    EXPECT_EQ(*first, *second);
    EXPECT_NE((*first)->readNew, nullptr);
    EXPECT_NE((*first)->entrySymlinkUtf8, nullptr);
}

TEST(CanberraLibraryTest, ReportsALibraryItCannotLoadWithTheLoadersWords)
{
    const auto absent = CanberraLibrary::load(absentSoname);
    ASSERT_FALSE(absent);
    EXPECT_TRUE(absent.error().contains(absentSoname)) << absent.error().toStdString();

    const auto wrong = CanberraLibrary::load("libc.so.6");
    ASSERT_FALSE(wrong);
    // libc.so.6 opens, so the failure here comes from resolving, and the error names the missing
    // function.
    EXPECT_TRUE(wrong.error().contains("ca_context_create")) << wrong.error().toStdString();
}

} // namespace
