#pragma once
// A real exFAT file system, as on a memory card, a USB stick or many NAS
// shares: names compared without regard to case, the characters ? * : " < >
// | \ refused in a name, no files without a name (O_TMPFILE) and no hard
// links. An image in a temporary folder, made by mkfs.exfat and mounted by
// the FUSE driver over a loop device: that needs root and the exfatprogs
// and exfat-fuse packages (scripts/setup.sh); where either is missing the
// tests that need it are skipped with a message.
#include <filesystem>
#include <string>

#include "zip_fixtures.hpp"

namespace tf::test {

class ExfatDisk {
public:
    explicit ExfatDisk(std::size_t bytes = 32u << 20) {
        std::filesystem::create_directory(mount_point());
        Ran made = run_in(dir_.path(), "truncate -s " + std::to_string(bytes) + " disk.img && mkfs.exfat disk.img");
        if (made.status != 0) {
            error_ = "mkfs.exfat: " + made.out;
            return;
        }
        Ran loop = run_in(dir_.path(), "losetup -f --show disk.img");
        if (loop.status != 0) {
            error_ = "losetup: " + loop.out;
            return;
        }
        device_ = loop.out.substr(0, loop.out.find('\n'));
        Ran mounted = run_in(dir_.path(), "mount.exfat-fuse -o noatime '" + device_ + "' mnt");
        if (mounted.status != 0) {
            error_ = "mount.exfat-fuse: " + mounted.out;
            return;
        }
        mounted_ = true;
    }
    ~ExfatDisk() {
        if (mounted_) run_in(dir_.path(), "umount mnt");
        // Busy for a moment while the driver goes: then the device is let go
        // as soon as it is free.
        if (!device_.empty()) run_in(dir_.path(), "losetup -d '" + device_ + "'");
    }
    ExfatDisk(const ExfatDisk&) = delete;
    ExfatDisk& operator=(const ExfatDisk&) = delete;

    bool mounted() const { return mounted_; }
    // Why a test that needs the file system is skipped.
    std::string skip_reason() const {
        return "no exFAT file system can be mounted here (" + error_ +
               "): the test needs root and the exfatprogs and exfat-fuse packages";
    }
    // The file system's root folder.
    std::filesystem::path path() const { return mount_point(); }
    std::filesystem::path operator/(const std::string& rel) const { return mount_point() / rel; }

private:
    std::filesystem::path mount_point() const { return dir_ / "mnt"; }

    TempDir dir_;
    std::string device_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace tf::test
