/*
 * Mounts a size-capped tmpfs over a folder so that tests can hit full-disk and read-only errors.
 * The constructor makes and mounts the folder, and on failure it records the reason and whether
 * the failure was a permission refusal. resize and setReadOnly remount with new options only while
 * the disk is mounted. The destructor detaches the mount.
 */
#include "support/small_disk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>

namespace kelmar::testing {
namespace {

// For 1 MiB this returns "size=1048576,mode=0700".
QByteArray tmpfsOptions(qint64 bytes)
{
    return "size=" + QByteArray::number(bytes) + ",mode=0700";
}

} // namespace

SmallDisk::SmallDisk(const QString& folder, qint64 bytes) : folder_(folder), bytes_(bytes)
{
    if (!QDir().mkpath(folder_)) {
        failure_ = QStringLiteral("the folder %1 could not be made").arg(folder_);
        return;
    }
    const QByteArray path = QFile::encodeName(folder_);
    (void)::chmod(path.constData(), 0700);
    if (::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, tmpfsOptions(bytes).constData()) != 0) {
        const int error = errno;
        // Both EPERM and EACCES count as lacking the right to mount, so the test can skip instead
        // of fail.
        notPermitted_ = error == EPERM || error == EACCES;
        failure_ = QStringLiteral("a small disk could not be mounted at %1: %2")
                       .arg(folder_, QString::fromLocal8Bit(std::strerror(error)));
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH unmounts at once even when files on the disk are still open.
    if (mounted_)
        (void)::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

bool SmallDisk::resize(qint64 bytes)
{
    // A remount keeps the files. bytes_ changes only when the remount succeeds, so a later
    // setReadOnly keeps the last size that worked.
    if (!mounted_ || ::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV,
                             tmpfsOptions(bytes).constData()) != 0)
        return false;
    bytes_ = bytes;
    return true;
}

bool SmallDisk::setReadOnly(bool readOnly)
{
    unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV;
    if (readOnly)
        flags |= MS_RDONLY;
    // The size in bytes_ is passed again, so switching between read-only and writable leaves the
    // disk's size unchanged.
    return mounted_ && ::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", flags,
                               tmpfsOptions(bytes_).constData()) == 0;
}

} // namespace kelmar::testing
