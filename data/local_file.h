#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "data/progress_store.h"
#include "platform/file_status.h"
#include "platform/folder_lock.h"

// What every file the application keeps on the user's disk gets (the progress file, the pending
// sessions, the remembered e-mail, and the files to come): reads that only ever open a regular
// file of a sane size and never block, atomic replacement written through symbolic links, a
// lock on the folder with a bounded wait, leftovers of killed saves removed, unreadable files set
// aside. What the system is asked for lives in platform/.
namespace qcm {

// The system's reason in French for the file errors a user can act on ("accès refusé",
// "disque plein"...), the system's own text for the others.
std::string io_error_reason(const std::error_code& error);
std::string io_error_reason(int errno_value);

using platform::FileIdentity;
using platform::FolderLock;

struct LocalFileText {
    enum class State {
        missing,    // nothing there (a dangling symbolic link included)
        read,       // `text` holds the whole file
        refused,    // not a regular file, or not ours to read: left alone
        too_large,  // a regular file over the size given
        failed,     // an I/O error while reading
    };
    State state = State::missing;
    std::string text;
    std::string reason;  // French, for every state but missing and read
    FileIdentity identity;
};

// Reads `path` (through symbolic links) only when it is a regular file of at most `max_bytes`:
// a pipe, a device or a folder in its place is never opened for reading, so nothing blocks.
LocalFileText read_local_file(const std::string& path,
                              std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

// The path a write really goes to: a symbolic link is followed, so that its target stays the
// file and the link stays a link.
std::string resolved_target(const std::string& path);
std::string folder_of(const std::string& path);

// The steps of an atomic file write, named so that tests can make one of them fail.
enum class WriteStep { open_temp, write, sync, keep_unreadable, rename };

struct AtomicWriteOptions {
    // A new file's permissions before the umask.
    unsigned new_file_mode = 0666;
    // Whether a replaced file keeps its own permissions (else it gets new_file_mode's).
    bool keep_mode = true;
    // Tests: returning true makes that step fail as an I/O error would.
    std::function<bool(WriteStep)> fail_at;
    // Runs once the temporary file is complete, just before it replaces the old one.
    std::function<void()> before_rename;
};

// `text` written to `path` (a symbolic link written through): a temporary file beside the
// target, written, synced, renamed over it, the folder synced. A folder, a pipe or a device in
// the file's place is never replaced. Throws ProgressSaveError (French text), any earlier file
// left whole. Returns what the new file is when it could be read back.
std::optional<FileIdentity> write_file_atomically(const std::string& path, const std::string& text,
                                                  const AtomicWriteOptions& options = {});

// The same with the bytes made as they are written: `produce` hands them to the function it is
// given, in order, and they go to the temporary file at once, the disk starting on them while
// the rest is made. What `produce` throws leaves the earlier file whole too.
using FileBytes = std::function<void(const char* data, std::size_t size)>;
std::optional<FileIdentity> write_file_atomically(
    const std::string& path, const std::function<void(const FileBytes&)>& produce,
    const AtomicWriteOptions& options = {});

// Removes the file at `path` (through a symbolic link, which stays); nothing there is fine.
// Throws ProgressSaveError when something else than a regular file is there, or on failure.
void remove_local_file(const std::string& path);

// Removes what killed saves of `path` left beside its target: "<name>.tmp-" followed by the
// six letters of write_file_atomically or by the digits of a process id. Only while the folder
// lock is held, so that no save is under way.
void remove_stale_temporaries(const std::string& path);

// Moves `path` aside as "<path>.corrupt-<local time>[-n]", under a name no other file has, and
// returns that name. Throws ProgressSaveError (French text) when it cannot.
std::string keep_aside(const std::string& path, std::chrono::system_clock::time_point now);

// Creates the folder (and its parents) for the user alone when it is missing. Throws
// ProgressSaveError (French text).
void make_private_folder(const std::string& folder);

// How long a save waits for another program's save: a save takes well under a second, so a
// lock held longer belongs to a program that is stopped or hung.
inline constexpr std::chrono::milliseconds kLockPatience{5000};

// "plus de 5 s"
std::string patience_text(std::chrono::milliseconds patience);

}  // namespace qcm
