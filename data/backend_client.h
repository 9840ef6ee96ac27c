#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/json.h"

namespace qcm {

// A failure of the backend. what() is the backend's own message (REST `message`; auth `msg`,
// `message`, `error_description` or `error`; "Too many requests: ..." on a 429), or a plain
// description of what failed in transport (status 0). It is the raw text, for logs and
// substring tests; french_error_message (data/error_messages.h) gives what a candidate reads.
class BackendError : public std::runtime_error {
  public:
    BackendError(const std::string& message, long status = 0, std::string code = {},
                 bool server_message = false)
        : std::runtime_error(message),
          status_(status),
          code_(std::move(code)),
          server_message_(server_message) {}
    long status() const { return status_; }
    const std::string& code() const { return code_; }
    // True when what() holds words of the server's own, in its language, rather than ours.
    bool server_message() const { return server_message_; }

  private:
    long status_;
    std::string code_;
    bool server_message_;
};

// The REST interface's answer when it has no function of that name taking these arguments
// (PGRST202; older versions 42883).
bool function_not_found(const BackendError& error);

using EqFilters = std::vector<std::pair<std::string, std::string>>;  // column = value

struct OrderBy {
    std::string column;
    bool descending = true;
};

// Rows `offset` to `offset + limit - 1` of a select's answer (limit=, offset=).
struct Page {
    std::size_t limit = 1000;
    std::size_t offset = 0;
};

struct SelectQuery {
    std::string table;
    EqFilters filters;
    std::optional<OrderBy> order;
    std::optional<Page> page = std::nullopt;
};

// One result of select_concurrently: rows (a JSON array) or the error's message.
struct SelectOutcome {
    Json rows = Json::array();
    std::optional<BackendError> error;
};

// One request of a batch that mixes reads and writes.
struct RestRequest {
    enum class Kind { select, insert, update, upsert, remove };
    Kind kind = Kind::select;
    std::string table;
    EqFilters filters;                        // select, update, remove
    std::optional<OrderBy> order;             // select
    Json body = Json::object();               // insert, update, upsert
    std::string on_conflict;                  // upsert
    std::optional<Page> page = std::nullopt;  // select
};

struct AuthUser {
    std::string id;
    std::string email;
    Json raw = Json::object();  // the user object as the backend gave it
};

struct AuthSession {
    std::string access_token;
    std::string refresh_token;
    std::int64_t expires_at = 0;  // unix seconds
};

struct AuthResult {
    std::optional<AuthUser> user;
    std::optional<AuthSession> session;
};

// The rows of `page` among `rows`; all of them without a page.
Json page_of(Json rows, const std::optional<Page>& page);

// The backend as the application sees it: REST on tables and e-mail/password auth.
// Every operation throws BackendError on failure.
class BackendClient {
  public:
    virtual ~BackendClient() = default;

    virtual Json select(const std::string& table, const EqFilters& filters = {},
                        const std::optional<OrderBy>& order = std::nullopt) = 0;
    // Independent selects sent at once; outcomes come back in the order of the queries.
    virtual std::vector<SelectOutcome> select_concurrently(const std::vector<SelectQuery>& queries);
    virtual Json insert(const std::string& table, const Json& row) = 0;  // inserted rows
    virtual Json update(const std::string& table, const Json& values,
                        const EqFilters& filters) = 0;  // updated rows
    virtual Json upsert(const std::string& table, const Json& row,
                        const std::string& on_conflict) = 0;
    // Deletes the rows matching the filters (a hosted project refuses a delete without any);
    // the deleted rows. A client that cannot delete throws.
    virtual Json remove(const std::string& table, const EqFilters& filters);
    // Calls the SQL function `function` through the REST interface's rpc/ endpoint, with `args`
    // (an object) as its arguments by name; its result. A backend without the function answers
    // 404 with code PGRST202 (function_not_found tells).
    virtual Json rpc(const std::string& function, const Json& args) = 0;
    // Independent requests, reads and writes, sent at once; outcomes (returned rows or the
    // error) in the order of the requests. This default sends them one after another.
    virtual std::vector<SelectOutcome> send_concurrently(const std::vector<RestRequest>& requests) {
        std::vector<SelectOutcome> outcomes(requests.size());
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const RestRequest& r = requests[i];
            try {
                switch (r.kind) {
                    case RestRequest::Kind::select:
                        outcomes[i].rows = page_of(select(r.table, r.filters, r.order), r.page);
                        break;
                    case RestRequest::Kind::insert:
                        outcomes[i].rows = insert(r.table, r.body);
                        break;
                    case RestRequest::Kind::update:
                        outcomes[i].rows = update(r.table, r.body, r.filters);
                        break;
                    case RestRequest::Kind::upsert:
                        outcomes[i].rows = upsert(r.table, r.body, r.on_conflict);
                        break;
                    case RestRequest::Kind::remove:
                        outcomes[i].rows = remove(r.table, r.filters);
                        break;
                }
            } catch (const BackendError& error) {
                outcomes[i].error = error;
            }
        }
        return outcomes;
    }

    virtual AuthResult sign_in_with_password(const std::string& email,
                                             const std::string& password) = 0;
    virtual AuthResult sign_up(const std::string& email, const std::string& password,
                               const std::string& full_name) = 0;
    virtual void reset_password_for_email(const std::string& email) = 0;
    // The e-mail address of the signed-in account, when the client keeps a session.
    virtual std::optional<std::string> signed_in_email() const { return std::nullopt; }
};

}  // namespace qcm
