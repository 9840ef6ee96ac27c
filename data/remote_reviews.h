#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "data/backend_client.h"
#include "data/review_log.h"

// A signed-in user's reviews in the backend's table qcm_reviews: read page by page, added with
// the session's call of qcm_record_progress or, where a hosted project lacks that, one insert
// each. The store that uses them is SupabaseProgressData.
namespace qcm {

// Hosted projects cap a select at 1000 rows.
inline constexpr std::size_t kReviewPageRows = 1000;

struct FetchedReviews {
    std::vector<ReviewEntry> entries;  // in the table's order
    std::size_t unreadable = 0;        // rows that hold no review, skipped
};

// Every review of the user, `page_rows` rows at a time, until a page comes back empty (a project
// may cap its pages lower). Throws BackendError.
FetchedReviews fetch_reviews(BackendClient& client, const std::string& user_id,
                             std::size_t page_rows = kReviewPageRows);

// A review as qcm_record_progress takes it: client_id, question_id, reviewed_at, grade.
Json function_review(const ReviewEntry& review);

// Whether the function refused the reviews: a project that has qcm_record_progress without the
// migration that taught it reviews.
bool reviews_unknown_to_function(const BackendError& error);

// One insert per review into qcm_reviews, sent at once. A review the backend holds already
// (23505) counts as recorded. Returns the client ids now known to be in, and sets `error` to the
// first other failure.
std::vector<std::string> insert_reviews(BackendClient& client, const std::string& user_id,
                                        const std::vector<ReviewEntry>& reviews,
                                        std::optional<std::string>& error);

// The delete of every review of the user (the progress reset).
RestRequest reviews_removal(const std::string& user_id);

}  // namespace qcm
