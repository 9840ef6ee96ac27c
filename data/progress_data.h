#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/local_file.h"
#include "data/progress_store.h"

namespace qcm {

// The progress of a user without an account, kept in one JSON file.
//
// The file is replaced atomically (temporary file in the same folder, written, flushed and
// synced, renamed over the old one, folder synced), so a failed or interrupted save leaves the
// previous file whole. A file that cannot be read is kept beside as
// "<file>.corrupt-<timestamp>" by the first save, which would otherwise replace it.
//
// Saves of every window on the file take turns on the folder's lock. A window that holds it
// for longer than `lock_patience` (stopped or hung) is not waited for: the save fails with a
// French message and the sessions recorded meanwhile stay in `data`, to be written by the next
// save, even when another window has changed the file in between.
class ProgressData : public ProgressStore {
  public:
    ProgressData();  // "qcm_progress.json" in the working directory
    explicit ProgressData(std::string path);

    ProgressRecord load() override;
    // Throws ProgressSaveError (French text) when the file cannot be written.
    void save() override;
    // Updates `data`, then saves; a failed save throws, `data` keeps the session until a save
    // writes it.
    void add_session(const std::string& module, int score, int total, double time_spent,
                     const std::vector<MistakeEntry>& mistakes) override;
    // Sessions held in memory after a failed save are cleared too.
    void reset_progress() override;

    const std::string& path() const { return path_; }
    // Why the file found at start could not be used, if it could not (the first save moves an
    // unreadable file aside; a file that is not a regular file or not readable is left alone).
    const std::optional<std::string>& unreadable_reason() const { return unreadable_; }
    const std::optional<std::string>& blocked_reason() const { return blocked_; }
    // The name under which the last unreadable file was kept, once a save moved it.
    const std::optional<std::string>& kept_as() const { return kept_as_; }

    // A file found unreadable at load, moved aside now rather than by the first save, so that
    // the user can be told at once where it went. Nothing when there is no such file (any
    // more). When it cannot be moved, `failure` says why and the first save tries again.
    struct KeptFile {
        std::string reason;     // why it could not be read
        std::string kept_path;  // absolute; empty when it could not be moved
        std::string failure;
    };
    std::optional<KeptFile> keep_unreadable_file_now();

    // Tests: returning true makes that step fail as an I/O error would.
    std::function<bool(WriteStep)> fail_at;
    // How long a save waits for another window's.
    std::chrono::milliseconds lock_patience = kLockPatience;

  private:
    // A finished quiz as add_session got it, until a save has written it.
    struct Unsaved {
        std::string module;
        int score;
        int total;
        double time_spent;
        Json row;
    };
    FolderLock lock_file(std::chrono::milliseconds patience) const;
    std::string busy_text() const;
    void apply(const Unsaved& session);
    void refresh_from_disk();
    void write_file();
    void keep_unreadable_file(const std::string& target);

    std::string path_;
    // Why the file on disk could not be read, until a save has kept it aside.
    std::optional<std::string> unreadable_;
    // Why the thing in the file's place must be left alone (not a regular file, no read
    // permission): saves refuse rather than replace it.
    std::optional<std::string> blocked_;
    std::optional<std::string> kept_as_;  // where the last unreadable file was kept
    // The file as this store last read or wrote it; another process's save changes it.
    std::optional<FileIdentity> read_identity_;
    std::vector<Unsaved> unsaved_;
};

// The record a file's text holds, completed; nullopt with `why` (French) when it is not one:
// invalid JSON, nesting deeper than kMaxRecordDepth, not an object. Values are taken as they
// are: a session that must replace one it cannot read (a count that is no number, a list that
// is not a list) first keeps the file aside, as an unreadable one is kept.
std::optional<ProgressRecord> progress_record_from_text(std::string_view text, std::string& why);

// The file's bytes for a record: UTF-8, 2-space indent, no escapes, no final newline.
// `expected_size` only reserves room. Throws ProgressSaveError for a record nesting deeper than
// kMaxRecordDepth, which could not be read back.
std::string progress_file_text(const ProgressRecord& record, std::size_t expected_size = 0);

// The record written to `path` the way the progress file is: the same bytes, replaced
// atomically (temporary file beside it, synced, renamed over it, folder synced; a symbolic
// link written through). Throws ProgressSaveError (French text) and leaves any earlier file
// whole when it cannot be written.
void export_progress(const ProgressRecord& record, const std::string& path);

}  // namespace qcm
