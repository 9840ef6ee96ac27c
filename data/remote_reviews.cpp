#include "data/remote_reviews.h"

#include <algorithm>
#include <utility>

#include "data/json.h"

namespace qcm {

namespace {

constexpr const char* kReviews = "qcm_reviews";
// Inserts in flight at once: a long backlog must not open hundreds of connections.
constexpr std::size_t kInsertsAtOnce = 32;

}  // namespace

FetchedReviews fetch_reviews(BackendClient& client, const std::string& user_id,
                             std::size_t page_rows) {
    FetchedReviews fetched;
    for (std::size_t offset = 0;;) {
        SelectQuery query{kReviews, {{"user_id", user_id}}, OrderBy{"id", false}};
        query.page = Page{page_rows, offset};
        SelectOutcome outcome = std::move(client.select_concurrently({query}).at(0));
        if (outcome.error)
            throw *outcome.error;
        if (!outcome.rows.is_array() || outcome.rows.empty())
            break;
        offset += outcome.rows.size();
        for (const Json& row : outcome.rows) {
            std::string why;
            if (auto entry = review_entry_from_json(row, why))
                fetched.entries.push_back(std::move(*entry));
            else
                ++fetched.unreadable;
        }
    }
    return fetched;
}

Json function_review(const ReviewEntry& review) {
    Json item = Json::object();
    item["client_id"] = review.client_id;
    item["question_id"] = review.question_id;
    item["reviewed_at"] = format_utc_millis(review.reviewed_at);
    item["grade"] = grade_name(review.grade);
    return item;
}

bool reviews_unknown_to_function(const BackendError& error) {
    return error.code() == "22023" &&
           std::string(error.what()).find("unknown key in payload: reviews") != std::string::npos;
}

std::vector<std::string> insert_reviews(BackendClient& client, const std::string& user_id,
                                        const std::vector<ReviewEntry>& reviews,
                                        std::optional<std::string>& error) {
    std::vector<std::string> recorded;
    for (std::size_t first = 0; first < reviews.size() && !error; first += kInsertsAtOnce) {
        const std::size_t end = std::min(reviews.size(), first + kInsertsAtOnce);
        std::vector<RestRequest> inserts;
        for (std::size_t i = first; i < end; ++i) {
            RestRequest insert;
            insert.kind = RestRequest::Kind::insert;
            insert.table = kReviews;
            insert.body = to_json(reviews[i]);
            insert.body["user_id"] = user_id;
            inserts.push_back(std::move(insert));
        }
        const std::vector<SelectOutcome> outcomes = client.send_concurrently(inserts);
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            const std::optional<BackendError>& refused = outcomes[i].error;
            if (!refused || refused->code() == "23505") {
                recorded.push_back(reviews[first + i].client_id);
            } else if (!error) {
                error = refused->what();
            }
        }
    }
    return recorded;
}

RestRequest reviews_removal(const std::string& user_id) {
    RestRequest request;
    request.kind = RestRequest::Kind::remove;
    request.table = kReviews;
    request.filters = {{"user_id", user_id}};
    return request;
}

}  // namespace qcm
