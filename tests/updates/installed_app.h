#pragma once

#include "support/signing_fixtures.h"
#include "support/test_bundles.h"
#include "updates/host_update_startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace kelmar::testing {

// The running application of an update test: a test bundle of the given version and build
// at `path`, with the built update installer inside it (or without), signed by the test
// authority's default signer.
inline void makeInstalledApp(const QString& path, const QString& version, const QString& build, bool withInstaller = true)
{
    TestBundleContents contents;
    contents.version = version;
    contents.build = build;
    makeTestBundle(path, contents);
    if (withInstaller) {
        const QString helper = bundledUpdateInstaller(path);
        QDir().mkpath(QFileInfo(helper).path());
        if (!QFile::copy(builtProgram(QStringLiteral("installer/KelmarUpdateInstaller")), helper))
            throw std::runtime_error("the update installer is not built");
    }
    signTestBundle(path, TestSigningAuthority::shared().signer());
}

} // namespace kelmar::testing
