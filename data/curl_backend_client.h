#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "data/backend_client.h"

namespace qcm {

struct HttpRequest;
struct HttpAnswer;

// Seconds read from the environment variable `name` (a positive number), else `fallback`.
double seconds_from_env(const char* name, double fallback);

struct CurlClientOptions {
    double connect_timeout_s = seconds_from_env("QCM_CONNECT_TIMEOUT_S", 10);
    double timeout_s = seconds_from_env("QCM_TIMEOUT_S", 30);
    // The access token is renewed when it has less than this left (negative: only after the
    // backend refused it as expired).
    int renew_margin_s = 10;
    // For all the answers of one call together (a batch of concurrent reads shares it).
    std::size_t max_answer_bytes = std::size_t{64} << 20;
    // Parallel HTTP/1.1 connections to the backend: enough for the bank's 13 reads at once;
    // further requests wait for a free connection.
    long max_connections_per_host = 16;
};

// The backend over HTTP(S) with libcurl. Calls come from one thread at a time; the requests of
// select_concurrently run in parallel on one connection pool.
class CurlBackendClient : public BackendClient {
  public:
    CurlBackendClient(std::string url, std::string anon_key, CurlClientOptions options = {});
    ~CurlBackendClient() override;
    CurlBackendClient(const CurlBackendClient&) = delete;
    CurlBackendClient& operator=(const CurlBackendClient&) = delete;

    Json select(const std::string& table, const EqFilters& filters = {},
                const std::optional<OrderBy>& order = std::nullopt) override;
    std::vector<SelectOutcome> select_concurrently(
        const std::vector<SelectQuery>& queries) override;
    std::vector<SelectOutcome> send_concurrently(const std::vector<RestRequest>& requests) override;
    Json insert(const std::string& table, const Json& row) override;
    Json update(const std::string& table, const Json& values, const EqFilters& filters) override;
    Json upsert(const std::string& table, const Json& row, const std::string& on_conflict) override;
    Json remove(const std::string& table, const EqFilters& filters) override;
    Json rpc(const std::string& function, const Json& args) override;

    AuthResult sign_in_with_password(const std::string& email,
                                     const std::string& password) override;
    AuthResult sign_up(const std::string& email, const std::string& password,
                       const std::string& full_name) override;
    void reset_password_for_email(const std::string& email) override;

    // The session of the last successful sign-in, renewed as needed.
    std::optional<AuthSession> session() const;
    // The `email` claim of the session's access token.
    std::optional<std::string> signed_in_email() const override;

  private:
    std::vector<HttpAnswer> perform(const std::vector<HttpRequest>& requests,
                                    const std::string& bearer);
    Json rest(const HttpRequest& request);
    Json auth(const std::string& target, const Json& body);
    std::string bearer_for_request();
    bool renew_after_expiry(const std::string& used_token);
    void renew_locked();

    std::string url_;
    std::string anon_key_;
    CurlClientOptions options_;
    void* multi_ = nullptr;  // CURLM*, kept so connections are reused
    mutable std::mutex session_mutex_;
    std::optional<AuthSession> session_;
};

// Percent-encodes every byte outside the unreserved set (A-Z a-z 0-9 - . _ ~).
std::string percent_encode(const std::string& value);

// The claims of a JWT that the client reads, each nullopt when it is missing, of the wrong type,
// empty (email) or the token cannot be read. The signature is the backend's business.
struct JwtClaims {
    std::optional<std::int64_t> exp;  // clamped to a range where adding a clock cannot overflow
    std::optional<std::string> email;
};
JwtClaims jwt_claims(const std::string& token);

// The error of a non-2xx answer: the backend's own message (msg, message,
// error_description or error), prefixed "Too many requests: " on a 429.
BackendError backend_error_from_answer(long status, const std::string& body);

// Reads a session or a bare user object as auth answers give them.
AuthResult auth_result_from_json(const Json& answer);

}  // namespace qcm
