#pragma once

#include <chrono>
#include <string>

namespace qcm::platform {

// An exclusive lock on a folder, taken by every program that writes files in it. The folder
// itself is locked, so no lock file is left behind, and the lock goes with the process.
class FolderLock {
  public:
    // Waits at most `patience` (zero: one try).
    FolderLock(const std::string& folder, std::chrono::milliseconds patience);
    ~FolderLock();
    FolderLock(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    FolderLock& operator=(FolderLock&&) = delete;

    bool held() const { return fd_ >= 0; }
    // Another program held it for the whole wait (a missing folder is not busy).
    bool busy() const { return busy_; }

  private:
    int fd_ = -1;
    bool busy_ = false;
};

}  // namespace qcm::platform
