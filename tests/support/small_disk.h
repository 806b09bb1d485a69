#pragma once

#include <QString>

namespace kelmar::testing {

// A disk of a fixed size at a folder: a tmpfs mounted over it, on which a write that does
// not fit fails as on a real full disk (ENOSPC), whoever writes (this process, its
// threads or a program it starts, which share its mounts). Mounting needs the right to
// mount (root, as CI runs); without it failure() says so and the test skips. Unmounted
// when it goes, with everything written there.
class SmallDisk final {
public:
    // Mounts a disk of `bytes` (whole pages) at `folder`, made with mode 0700 if missing.
    SmallDisk(const QString& folder, qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Empty once mounted; otherwise why not.
    QString failure() const { return failure_; }
    // Whether mounting failed only for want of the right to mount.
    bool notPermitted() const { return notPermitted_; }
    // Gives the disk a new size, keeping what is on it (room made, as a user deleting files
    // elsewhere would).
    bool resize(qint64 bytes);
    // Makes the disk read-only (every write fails with EROFS, whoever writes, root too), or
    // writable again, keeping what is on it.
    bool setReadOnly(bool readOnly);

private:
    QString folder_;
    QString failure_;
    bool notPermitted_ = false;
    bool mounted_ = false;
    qint64 bytes_ = 0;
};

} // namespace kelmar::testing
