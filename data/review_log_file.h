#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/review_log.h"

namespace qcm {

// Reviews kept in a file of their own, one JSON line each, that only ever grows: the memory of
// a user without an account (beside the progress file), and the reviews of a signed-in user that
// wait to reach the backend (beside the pending sessions). A line is synced before append
// returns, so a review once acknowledged survives a killed program; a last line cut short by
// one is dropped when the file is read, and reported.
//
// The file is only read or written under its folder's lock (FolderLock), held by the caller:
// the stores take it for their other files in the same folder too.
class ReviewLogFile {
  public:
    explicit ReviewLogFile(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }

    struct Contents {
        std::vector<ReviewEntry> entries;  // in the file's order
        std::size_t unreadable_lines = 0;  // complete lines that hold no review
        bool torn_last_line = false;       // a last line without its line break, dropped
        // Why the file could not be read at all (not a regular file, too large, I/O error).
        std::optional<std::string> problem;
    };
    // Nothing when there is no file.
    Contents read() const;
    // Throws ProgressSaveError (French text); nothing of `entries` is kept then.
    void append(const std::vector<ReviewEntry>& entries) const;
    // Throws ProgressSaveError.
    void remove() const;

  private:
    std::string path_;
};

// Far beyond a lifetime of reviews (about 150 bytes each); a larger file is not one of ours.
inline constexpr std::size_t kMaxReviewLogBytes = std::size_t{256} << 20;

// One review as its line, line break included.
std::string review_log_line(const ReviewEntry& entry);
// The file's text read as Contents (without `problem`).
ReviewLogFile::Contents parse_review_log(std::string_view text);
// The log line that says what read() dropped, or nullopt when it dropped nothing.
std::optional<std::string> review_log_report(const std::string& path,
                                             const ReviewLogFile::Contents& contents);

}  // namespace qcm
