#include "backend/auth_api.h"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "backend/http_common.h"
#include "backend/jwt.h"
#include "backend/log.h"
#include "backend/util.h"

namespace qcm::backend {

namespace {

constexpr std::size_t min_password = 6;
constexpr std::size_t max_password = 72;
constexpr std::int64_t signup_link_seconds = 24 * 3600;
constexpr std::int64_t recovery_link_seconds = 3600;
// The metadata travels in every access token, which must stay under the token size limit
// with the longest address: 2 KiB of JSON leaves room for the other claims.
constexpr std::size_t max_metadata_bytes = 2048;

struct Failure {
    AuthError error;
};

[[noreturn]] void fail(int status, std::string code, std::string message,
                       ordered_json extra = ordered_json::object()) {
    throw Failure{{status, std::move(code), std::move(message), std::move(extra)}};
}

std::int64_t now_seconds() {
    return now_micros() / 1000000;
}

struct User {
    std::string id;
    std::string email;
    std::string password_hash;
    ordered_json metadata = ordered_json::object();
    std::optional<std::string> email_confirmed_at;
    std::optional<std::string> confirmation_sent_at;
    std::optional<std::string> recovery_sent_at;
    std::optional<std::string> last_sign_in_at;
    std::string created_at;
    std::string updated_at;
};

const char* user_columns =
    "id, email, encrypted_password, user_metadata, email_confirmed_at, confirmation_sent_at,"
    " recovery_sent_at, last_sign_in_at, created_at, updated_at";

std::optional<std::string> optional_at(const Statement& st, int col) {
    if (st.is_null(col))
        return std::nullopt;
    return st.string_at(col);
}

std::optional<User> load_user(Connection& c, const char* key, const std::string& value) {
    auto st =
        c.prepare(std::string("SELECT ") + user_columns + " FROM users WHERE " + key + " = ?");
    st.bind(1, value);
    if (!st.step())
        return std::nullopt;
    User u;
    u.id = st.string_at(0);
    u.email = st.string_at(1);
    u.password_hash = st.string_at(2);
    u.metadata = ordered_json::parse(st.text_at(3), nullptr, false);
    if (!u.metadata.is_object())
        u.metadata = ordered_json::object();
    u.email_confirmed_at = optional_at(st, 4);
    u.confirmation_sent_at = optional_at(st, 5);
    u.recovery_sent_at = optional_at(st, 6);
    u.last_sign_in_at = optional_at(st, 7);
    u.created_at = st.string_at(8);
    u.updated_at = st.string_at(9);
    return u;
}

ordered_json or_null(const std::optional<std::string>& v) {
    return v ? ordered_json(*v) : ordered_json(nullptr);
}

ordered_json user_json(const User& u) {
    ordered_json identity_data = {{"email", u.email},
                                  {"email_verified", u.email_confirmed_at.has_value()},
                                  {"phone_verified", false},
                                  {"sub", u.id}};
    ordered_json identity = {{"identity_id", u.id},
                             {"id", u.id},
                             {"user_id", u.id},
                             {"identity_data", identity_data},
                             {"provider", "email"},
                             {"last_sign_in_at", or_null(u.last_sign_in_at)},
                             {"created_at", u.created_at},
                             {"updated_at", u.updated_at},
                             {"email", u.email}};
    ordered_json out = {{"id", u.id},
                        {"aud", "authenticated"},
                        {"role", "authenticated"},
                        {"email", u.email},
                        {"email_confirmed_at", or_null(u.email_confirmed_at)},
                        {"phone", ""},
                        {"confirmation_sent_at", or_null(u.confirmation_sent_at)},
                        {"confirmed_at", or_null(u.email_confirmed_at)},
                        {"recovery_sent_at", or_null(u.recovery_sent_at)},
                        {"last_sign_in_at", or_null(u.last_sign_in_at)},
                        {"app_metadata", {{"provider", "email"}, {"providers", {"email"}}}},
                        {"user_metadata", u.metadata},
                        {"identities", ordered_json::array({identity})},
                        {"created_at", u.created_at},
                        {"updated_at", u.updated_at},
                        {"is_anonymous", false}};
    return out;
}

ordered_json parse_json_body(const std::string& body) {
    if (!json_depth_ok(body, max_json_depth)) {
        fail(400, "bad_json", "Could not parse request body as JSON: nested too deep");
    }
    auto doc = ordered_json::parse(body.empty() ? std::string("{}") : body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        fail(400, "bad_json", "Could not parse request body as JSON");
    }
    return doc;
}

std::string text_field(const ordered_json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return {};
    if (!it->is_string())
        fail(400, "bad_json", std::string("\"") + key + "\" must be a string");
    return it->get<std::string>();
}

bool email_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view(".!#$%&'*+/=?^_`{|}~-").find(c) != std::string_view::npos;
}

// The address as the auth server keeps it (trimmed, lower case), or a validation failure.
std::string checked_email(const std::string& raw) {
    const std::string email = to_lower_ascii(trim(raw));
    auto at = email.find('@');
    bool ok = !email.empty() && email.size() <= 255 && at != std::string::npos && at > 0 &&
              email.find('@', at + 1) == std::string::npos && at + 1 < email.size();
    for (std::size_t i = 0; ok && i < at; ++i) ok = email_char(email[i]);
    if (ok) {
        std::string_view domain(email);
        domain = domain.substr(at + 1);
        std::size_t start = 0;
        while (ok && start <= domain.size()) {
            auto dot = domain.find('.', start);
            std::string_view label = domain.substr(
                start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
            ok =
                !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-';
            for (char c : label)
                ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '-');
            if (dot == std::string_view::npos)
                break;
            start = dot + 1;
        }
    }
    if (!ok)
        fail(400, "validation_failed", "Unable to validate email address: invalid format");
    return email;
}

void check_metadata(const ordered_json& metadata) {
    if (metadata.dump().size() > max_metadata_bytes) {
        fail(422, "validation_failed",
             "User metadata is too large: at most " + std::to_string(max_metadata_bytes) +
                 " bytes of JSON");
    }
}

void check_new_password(const std::string& password) {
    if (password.size() < min_password) {
        fail(422, "weak_password", "Password should be at least 6 characters.",
             {{"weak_password", {{"reasons", {"length"}}}}});
    }
    if (password.size() > max_password) {
        fail(400, "validation_failed", "Password cannot be longer than 72 characters");
    }
}

// Seconds still to wait before another mail may go to an address last mailed at `sent_at`.
std::int64_t mail_wait(const std::optional<std::string>& sent_at, int interval) {
    if (!sent_at)
        return 0;
    auto t = parse_timestamp(*sent_at);
    if (!t)
        return 0;
    const std::int64_t left = *t / 1000000 + interval - now_seconds();
    return left > 0 ? left : 0;
}

[[noreturn]] void mail_too_soon(std::int64_t seconds) {
    fail(429, "over_email_send_rate_limit",
         "For security purposes, you can only request this after " + std::to_string(seconds) +
             " seconds.");
}

std::string new_one_time_token(Connection& c, const std::string& user_id, const std::string& kind,
                               std::int64_t lifetime) {
    const std::string token = random_hex(24);
    auto st = c.prepare(
        "INSERT INTO one_time_tokens (token_hash, user_id, kind, expires_at) "
        "VALUES (?, ?, ?, ?)");
    st.bind(1, sha256_hex(token)).bind(2, user_id).bind(3, kind).bind(4, now_seconds() + lifetime);
    st.run();
    return token;
}

// The user a live link token belongs to.
std::optional<std::string> link_owner(Connection& c, const std::string& token,
                                      const std::string& kind) {
    auto st = c.prepare(
        "SELECT user_id FROM one_time_tokens WHERE token_hash = ? AND kind = ? AND expires_at > ?");
    st.bind(1, sha256_hex(token)).bind(2, kind).bind(3, now_seconds());
    if (!st.step())
        return std::nullopt;
    return st.string_at(0);
}

void spend_links(Connection& c, const std::string& user_id, const std::string& kind) {
    auto st = c.prepare("DELETE FROM one_time_tokens WHERE user_id = ? AND kind = ?");
    st.bind(1, user_id).bind(2, kind);
    st.run();
}

void confirm_email(Connection& c, const std::string& user_id) {
    const std::string now = format_rfc3339(now_micros());
    auto st = c.prepare(
        "UPDATE users SET email_confirmed_at = COALESCE(email_confirmed_at, ?), "
        "updated_at = ? WHERE id = ?");
    st.bind(1, now).bind(2, now).bind(3, user_id);
    st.run();
}

struct Claims {
    std::string user_id;
    std::string session_id;
};

// The signed-in caller of /user and /logout, checked as the auth server does.
Claims caller_claims(const httplib::Request& req, const Keys& keys) {
    const std::string token = bearer_token(req);
    if (token.empty())
        fail(401, "no_authorization", "This endpoint requires a valid Bearer token");
    auto v = jwt::verify(token, keys.jwt_secret, now_seconds());
    if (v.status == jwt::Status::expired) {
        fail(403, "bad_jwt",
             "invalid JWT: unable to parse or verify signature, token has invalid claims: token is "
             "expired");
    }
    if (v.status != jwt::Status::ok) {
        fail(403, "bad_jwt", "invalid JWT: unable to parse or verify signature, " + v.message);
    }
    auto sub = v.claims.find("sub");
    if (sub == v.claims.end() || !sub->is_string() || !is_uuid(sub->get<std::string>())) {
        fail(403, "bad_jwt", "invalid claim: missing sub claim");
    }
    Claims claims{sub->get<std::string>(), v.claims.value("session_id", "")};
    return claims;
}

User current_user(Connection& c, const Claims& claims) {
    if (!claims.session_id.empty()) {
        auto st = c.prepare("SELECT 1 FROM sessions WHERE id = ? AND user_id = ?");
        st.bind(1, claims.session_id).bind(2, claims.user_id);
        if (!st.step()) {
            fail(403, "session_not_found", "Session from session_id claim in JWT does not exist");
        }
    }
    auto user = load_user(c, "id", claims.user_id);
    if (!user)
        fail(403, "user_not_found", "User from sub claim in JWT does not exist");
    return *user;
}

bool is_decimal_octet(std::string_view part) {
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0'))
        return false;
    int v = 0;
    for (char c : part) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    return v <= 255;
}

bool loopback_host(const std::string& host) {
    if (host == "localhost" || host == "[::1]")
        return true;
    // 127.0.0.0/8 in plain dotted decimal only: other spellings of an address (octal, hex,
    // fewer parts) read differently from one parser to the next.
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t dot = host.find('.', start);
        if ((i < 3) == (dot == std::string::npos))
            return false;
        const std::string part = host.substr(start, dot == std::string::npos ? dot : dot - start);
        if (!is_decimal_octet(part) || (i == 0 && part != "127"))
            return false;
        start = dot + 1;
    }
    return true;
}

// Whether a redirect target is an http(s) address on this machine, read strictly as
// scheme://host[:port][/path][?query]. Userinfo, escapes or backslashes in the authority and a
// fragment are refused, so that no reading of the address can land elsewhere with the tokens.
bool loopback_url(const std::string& url) {
    for (unsigned char ch : url) {
        if (ch <= 0x20 || ch >= 0x7f ||
            std::string_view("\\\"<>^`{|}#").find(static_cast<char>(ch)) !=
                std::string_view::npos) {
            return false;
        }
    }
    const std::string lower = to_lower_ascii(url);
    std::size_t start = 0;
    if (lower.rfind("http://", 0) == 0) {
        start = 7;
    } else if (lower.rfind("https://", 0) == 0) {
        start = 8;
    } else {
        return false;
    }
    const std::size_t end = lower.find_first_of("/?", start);
    const std::string authority = lower.substr(start, end == std::string::npos ? end : end - start);
    if (authority.find_first_of("@%") != std::string::npos)
        return false;
    std::string host, port;
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos)
            return false;
        host = authority.substr(0, close + 1);
        port = authority.substr(close + 1);
    } else {
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        port = colon == std::string::npos ? "" : authority.substr(colon);
    }
    if (!port.empty()) {
        if (port[0] != ':' || port.size() < 2 || port.size() > 6)
            return false;
        long value = 0;
        for (std::size_t i = 1; i < port.size(); ++i) {
            if (port[i] < '0' || port[i] > '9')
                return false;
            value = value * 10 + (port[i] - '0');
        }
        if (value < 1 || value > 65535)
            return false;
    }
    return loopback_host(host);
}

std::string param(const QueryParams& params, const std::string& key) {
    for (const auto& [k, v] : params) {
        if (k == key)
            return v;
    }
    return {};
}

std::string page(const std::string& title, const std::string& inner) {
    return "<!doctype html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>QCM ORVEL Pro – " +
           html_escape(title) +
           "</title>"
           "<style>body{font-family:sans-serif;background:#242424;color:#dce4ee;display:flex;"
           "justify-content:center;padding-top:10vh}main{background:#2b2b2b;border-radius:6px;"
           "padding:24px 32px;max-width:420px}h1{font-size:20px}input{display:block;width:100%;"
           "margin:6px 0 14px;padding:6px;box-sizing:border-box}button{background:#1f6aa5;"
           "color:#dce4ee;border:0;border-radius:6px;padding:8px 16px}.error{color:#e74c3c}"
           "</style></head><body><main><h1>" +
           html_escape(title) + "</h1>" + inner + "</main></body></html>\n";
}

void send_page(httplib::Response& res, int status, const std::string& title,
               const std::string& inner) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_content(page(title, inner), "text/html; charset=utf-8");
}

std::string reset_form(const std::string& token, const std::string& error) {
    std::string inner;
    if (!error.empty())
        inner += "<p class=\"error\">✗ " + html_escape(error) + "</p>";
    inner +=
        "<form method=\"post\" action=\"/auth/v1/verify\">"
        "<input type=\"hidden\" name=\"type\" value=\"recovery\">"
        "<input type=\"hidden\" name=\"token\" value=\"" +
        html_escape(token) +
        "\">"
        "<label>Nouveau mot de passe<input type=\"password\" name=\"password\" "
        "minlength=\"6\" maxlength=\"72\" required></label>"
        "<label>Confirmer le mot de passe<input type=\"password\" name=\"password_confirm\" "
        "minlength=\"6\" maxlength=\"72\" required></label>"
        "<button type=\"submit\">Enregistrer</button></form>";
    return inner;
}

void send_bad_link(httplib::Response& res) {
    send_page(res, 403, "Lien invalide",
              "<p>Ce lien est invalide ou a expiré. Demandez-en un nouveau depuis "
              "l'application.</p>");
}

struct SessionIssuer {
    const Keys& keys;
    int ttl;
    const std::string& public_url;
};

ordered_json new_session(const SessionIssuer& issuer, Connection& c, const User& user,
                         std::string session_id) {
    const std::string now = format_rfc3339(now_micros());
    if (session_id.empty()) {
        session_id = new_uuid();
        auto st = c.prepare("INSERT INTO sessions (id, user_id, created_at) VALUES (?, ?, ?)");
        st.bind(1, session_id).bind(2, user.id).bind(3, now);
        st.run();
    } else {
        auto st = c.prepare("UPDATE sessions SET refreshed_at = ? WHERE id = ?");
        st.bind(1, now).bind(2, session_id);
        st.run();
    }
    const std::string refresh = random_base64url(24);
    auto st = c.prepare(
        "INSERT INTO refresh_tokens (token_hash, session_id, created_at) VALUES (?, ?, ?)");
    st.bind(1, sha256_hex(refresh)).bind(2, session_id).bind(3, now);
    st.run();

    const std::int64_t iat = now_seconds();
    const std::int64_t exp = iat + issuer.ttl;
    nlohmann::json claims = {
        {"iss", issuer.public_url + "/auth/v1"},
        {"sub", user.id},
        {"aud", "authenticated"},
        {"exp", exp},
        {"iat", iat},
        {"email", user.email},
        {"phone", ""},
        {"app_metadata", {{"provider", "email"}, {"providers", {"email"}}}},
        {"user_metadata", nlohmann::json::parse(user.metadata.dump())},
        {"role", "authenticated"},
        {"aal", "aal1"},
        {"amr", nlohmann::json::array({{{"method", "password"}, {"timestamp", iat}}})},
        {"session_id", session_id},
        {"is_anonymous", false}};
    std::string access_token = jwt::sign(claims, issuer.keys.jwt_secret);
    if (access_token.size() > jwt::max_token_length) {
        // Unreachable while the metadata is bounded; a token that every later request would
        // refuse must not be handed out.
        fail(422, "validation_failed", "User metadata is too large for an access token");
    }
    return {{"access_token", std::move(access_token)},
            {"token_type", "bearer"},
            {"expires_in", issuer.ttl},
            {"expires_at", exp},
            {"refresh_token", refresh},
            {"user", user_json(user)}};
}

}  // namespace

void HashSlots::acquire() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return free_ > 0; });
    --free_;
}

void HashSlots::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++free_;
    }
    cv_.notify_one();
}

std::size_t password_hashes_at_once() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
}

AuthApi::AuthApi(Store& store, const Keys& keys, const Settings& settings, Mailer& mailer)
    : store_(store),
      keys_(keys),
      settings_(settings),
      mailer_(mailer),
      sign_limiter_(settings.rate_limit, std::chrono::minutes(5)),
      guess_limiter_(settings.rate_limit, std::chrono::minutes(5)),
      // As a hosted project: five times as many refreshes as sign-ins (150 per 5 minutes).
      refresh_limiter_(settings.rate_limit * 5, std::chrono::minutes(5)),
      hash_slots_(static_cast<int>(password_hashes_at_once())) {}

void AuthApi::run(const httplib::Request& req, httplib::Response& res,
                  const std::function<void()>& handler) {
    try {
        handler();
    } catch (const Failure& f) {
        send_auth_error(req, res, f.error);
    } catch (const SqliteError& e) {
        log_line("database error: " + std::string(e.what()));
        send_auth_error(req, res, {500, "unexpected_failure", "Database error"});
    }
}

std::string AuthApi::hash_password(const std::string& password) {
    char hash[crypto_pwhash_STRBYTES];
    hash_slots_.acquire();
    int rc =
        crypto_pwhash_str(hash, password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    hash_slots_.release();
    if (rc != 0)
        fail(500, "unexpected_failure", "Password hashing failed");
    return hash;
}

bool AuthApi::check_password(const std::string& hash, const std::string& password) {
    hash_slots_.acquire();
    int rc = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size());
    hash_slots_.release();
    return rc == 0;
}

void AuthApi::token(const httplib::Request& req, httplib::Response& res) {
    run(req, res, [&] {
        const std::string grant = param(parse_query(req.target), "grant_type");
        if (grant == "password") {
            password_grant(req, res);
        } else if (grant == "refresh_token") {
            refresh_grant(req, res);
        } else {
            fail(400, "unsupported_grant_type", "unsupported_grant_type");
        }
    });
}

void AuthApi::password_grant(const httplib::Request& req, httplib::Response& res) {
    if (!sign_limiter_.allow(req.remote_addr)) {
        fail(429, "over_request_rate_limit", "Request rate limit reached");
    }
    const ordered_json body = parse_json_body(req.body);
    const std::string email = to_lower_ascii(trim(text_field(body, "email")));
    const std::string password = text_field(body, "password");
    if (email.empty())
        fail(400, "validation_failed", "missing email or phone");
    std::optional<User> user;
    {
        auto c = store_.connection();
        user = load_user(*c, "email", email);
    }
    // Every loopback address reaches the listener, so the per-address budget alone is easily
    // dodged; guesses are also counted per account. The slot is taken before the check so
    // that concurrent guesses cannot overshoot, and given back when the password was right.
    if (!guess_limiter_.allow(email)) {
        fail(429, "over_request_rate_limit", "Request rate limit reached");
    }
    if (!user)
        std::call_once(dummy_once_, [this] { dummy_hash_ = hash_password(random_hex(16)); });
    // Unknown addresses cost a hash check too, so timing tells nothing about who has an account.
    const bool ok = check_password(user ? user->password_hash : dummy_hash_, password) && user;
    if (!ok)
        fail(400, "invalid_credentials", "Invalid login credentials");
    guess_limiter_.forget_last(email);
    if (!user->email_confirmed_at)
        fail(400, "email_not_confirmed", "Email not confirmed");
    std::string rehash;
    if (crypto_pwhash_str_needs_rehash(user->password_hash.c_str(),
                                       crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                       crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        rehash = hash_password(password);
    }
    auto c = store_.connection();
    Transaction tx(*c);
    const std::string now = format_rfc3339(now_micros());
    auto st = c->prepare(
        "UPDATE users SET last_sign_in_at = ?, encrypted_password = COALESCE(?, encrypted_password)"
        " WHERE id = ?");
    st.bind(1, now).bind(2, rehash.empty() ? Value(nullptr) : Value(rehash)).bind(3, user->id);
    st.run();
    user->last_sign_in_at = now;
    ordered_json session = new_session({keys_, settings_.token_ttl, public_url_}, *c, *user, "");
    tx.commit();
    send_auth_json(req, res, 200, session);
}

void AuthApi::refresh_grant(const httplib::Request& req, httplib::Response& res) {
    if (!refresh_limiter_.allow(req.remote_addr)) {
        fail(429, "over_request_rate_limit", "Request rate limit reached");
    }
    const ordered_json body = parse_json_body(req.body);
    const std::string token = text_field(body, "refresh_token");
    auto c = store_.connection();
    Transaction tx(*c);
    auto st = c->prepare(
        "SELECT r.id, r.session_id, r.revoked, s.user_id FROM refresh_tokens r "
        "JOIN sessions s ON s.id = r.session_id WHERE r.token_hash = ?");
    st.bind(1, sha256_hex(token));
    if (token.empty() || !st.step()) {
        fail(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    }
    const std::int64_t id = st.int_at(0);
    const std::string session_id = st.string_at(1);
    const bool revoked = st.int_at(2) != 0;
    const std::string user_id = st.string_at(3);
    st.reset();
    if (revoked) {
        // A spent token coming back means it leaked: the whole session goes.
        auto drop = c->prepare("DELETE FROM sessions WHERE id = ?");
        drop.bind(1, session_id);
        drop.run();
        tx.commit();
        fail(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    }
    auto spend = c->prepare("UPDATE refresh_tokens SET revoked = 1 WHERE id = ?");
    spend.bind(1, id);
    spend.run();
    auto user = load_user(*c, "id", user_id);
    if (!user)
        fail(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    ordered_json session =
        new_session({keys_, settings_.token_ttl, public_url_}, *c, *user, session_id);
    tx.commit();
    send_auth_json(req, res, 200, session);
}

void AuthApi::signup(const httplib::Request& req, httplib::Response& res) {
    run(req, res, [&] {
        if (!sign_limiter_.allow(req.remote_addr)) {
            fail(429, "over_request_rate_limit", "Request rate limit reached");
        }
        const ordered_json body = parse_json_body(req.body);
        const std::string email = checked_email(text_field(body, "email"));
        const std::string password = text_field(body, "password");
        check_new_password(password);
        ordered_json metadata = ordered_json::object();
        if (auto it = body.find("data"); it != body.end() && !it->is_null()) {
            if (!it->is_object())
                fail(400, "validation_failed", "\"data\" must be a JSON object");
            metadata = *it;
            check_metadata(metadata);
        }
        std::optional<User> existing;
        {
            auto c = store_.connection();
            existing = load_user(*c, "email", email);
        }
        if (existing && (!settings_.require_confirmation || existing->email_confirmed_at)) {
            if (!settings_.require_confirmation) {
                fail(422, "user_already_exists", "User already registered");
            }
            // As a hosted project does: a look-alike user, so as not to tell who has an account.
            User fake;
            fake.id = new_uuid();
            fake.email = email;
            fake.metadata = metadata;
            fake.created_at = fake.updated_at = format_rfc3339(now_micros());
            fake.confirmation_sent_at = fake.created_at;
            ordered_json out = user_json(fake);
            out["identities"] = ordered_json::array();
            send_auth_json(req, res, 200, out);
            return;
        }
        if (existing) {
            if (auto wait = mail_wait(existing->confirmation_sent_at, settings_.mail_interval)) {
                mail_too_soon(wait);
            }
        }
        const std::string hash = hash_password(password);
        const std::string now = format_rfc3339(now_micros());
        auto c = store_.connection();
        Transaction tx(*c);
        User user = existing.value_or(User{});
        if (existing) {
            auto st = c->prepare(
                "UPDATE users SET encrypted_password = ?, user_metadata = ?, confirmation_sent_at "
                "= ?,"
                " updated_at = ? WHERE id = ?");
            st.bind(1, hash).bind(2, metadata.dump()).bind(3, now).bind(4, now).bind(5, user.id);
            st.run();
        } else {
            user.id = new_uuid();
            user.email = email;
            user.created_at = now;
            if (!settings_.require_confirmation)
                user.email_confirmed_at = now;
            auto st = c->prepare(
                "INSERT INTO users (id, email, encrypted_password, user_metadata, "
                "email_confirmed_at,"
                " confirmation_sent_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
            st.bind(1, user.id).bind(2, email).bind(3, hash).bind(4, metadata.dump());
            st.bind(5, user.email_confirmed_at ? Value(now) : Value(nullptr));
            st.bind(6, settings_.require_confirmation ? Value(now) : Value(nullptr));
            st.bind(7, now).bind(8, now);
            try {
                st.run();
            } catch (const SqliteError& e) {
                if (e.code() == SQLITE_CONSTRAINT_UNIQUE) {
                    fail(422, "user_already_exists", "User already registered");
                }
                throw;
            }
        }
        user.password_hash = hash;
        user.metadata = metadata;
        user.updated_at = now;
        if (!settings_.require_confirmation) {
            user.last_sign_in_at = now;
            ordered_json session =
                new_session({keys_, settings_.token_ttl, public_url_}, *c, user, "");
            tx.commit();
            send_auth_json(req, res, 200, session);
            return;
        }
        user.confirmation_sent_at = now;
        const std::string token = new_one_time_token(*c, user.id, "signup", signup_link_seconds);
        tx.commit();
        const std::string link = public_url_ + "/auth/v1/verify?token=" + token + "&type=signup";
        send_mail(email, "Confirmez votre adresse e-mail – QCM ORVEL Pro",
                  "Bonjour,\n\nPour confirmer votre adresse e-mail et activer votre compte "
                  "QCM ORVEL Pro, ouvrez ce lien :\n\n" +
                      link +
                      "\n\nCe lien est valable 24 heures. Si vous n'avez pas créé de compte, "
                      "ignorez ce message.\n",
                  "signup");
        send_auth_json(req, res, 200, user_json(user));
    });
}

void AuthApi::send_mail(const std::string& to, const std::string& subject, const std::string& body,
                        const std::string& kind) {
    try {
        mailer_.send(to, subject, body, kind);
    } catch (const std::exception& e) {
        log_line(std::string("mail: cannot write the ") + kind + " mail: " + e.what());
        fail(500, "unexpected_failure", "Error sending " + kind + " email");
    }
}

void AuthApi::recover(const httplib::Request& req, httplib::Response& res) {
    run(req, res, [&] {
        const ordered_json body = parse_json_body(req.body);
        const std::string email = checked_email(text_field(body, "email"));
        auto c = store_.connection();
        auto user = load_user(*c, "email", email);
        if (user) {
            if (auto wait = mail_wait(user->recovery_sent_at, settings_.mail_interval)) {
                mail_too_soon(wait);
            }
            Transaction tx(*c);
            const std::string now = format_rfc3339(now_micros());
            auto st = c->prepare("UPDATE users SET recovery_sent_at = ? WHERE id = ?");
            st.bind(1, now).bind(2, user->id);
            st.run();
            const std::string token =
                new_one_time_token(*c, user->id, "recovery", recovery_link_seconds);
            tx.commit();
            const std::string link =
                public_url_ + "/auth/v1/verify?token=" + token + "&type=recovery";
            send_mail(email, "Réinitialisation de votre mot de passe – QCM ORVEL Pro",
                      "Bonjour,\n\nPour choisir un nouveau mot de passe pour votre compte "
                      "QCM ORVEL Pro, ouvrez ce lien :\n\n" +
                          link +
                          "\n\nCe lien est valable 1 heure. Si vous n'avez rien demandé, ignorez "
                          "ce message : votre mot de passe reste inchangé.\n",
                      "recovery");
        }
        send_auth_json(req, res, 200, ordered_json::object());
    });
}

void AuthApi::get_user(const httplib::Request& req, httplib::Response& res) {
    run(req, res, [&] {
        const Claims claims = caller_claims(req, keys_);
        auto c = store_.connection();
        send_auth_json(req, res, 200, user_json(current_user(*c, claims)));
    });
}

void AuthApi::update_user(const httplib::Request& req, httplib::Response& res) {
    run(req, res, [&] {
        const Claims claims = caller_claims(req, keys_);
        const ordered_json body = parse_json_body(req.body);
        User user;
        {
            auto c = store_.connection();
            user = current_user(*c, claims);
        }
        const std::string email = text_field(body, "email");
        if (!email.empty() && to_lower_ascii(trim(email)) != user.email) {
            fail(422, "validation_failed",
                 "Changing the email address is not supported by this server");
        }
        std::string hash;
        if (body.contains("password") && !body["password"].is_null()) {
            const std::string password = text_field(body, "password");
            check_new_password(password);
            if (check_password(user.password_hash, password)) {
                fail(422, "same_password",
                     "New password should be different from the old password.");
            }
            hash = hash_password(password);
        }
        if (auto it = body.find("data"); it != body.end() && !it->is_null()) {
            if (!it->is_object())
                fail(400, "validation_failed", "\"data\" must be a JSON object");
            for (const auto& [k, v] : it->items()) {
                if (v.is_null()) {
                    user.metadata.erase(k);
                } else {
                    user.metadata[k] = v;
                }
            }
            check_metadata(user.metadata);
        }
        auto c = store_.connection();
        Transaction tx(*c);
        user.updated_at = format_rfc3339(now_micros());
        auto st = c->prepare(
            "UPDATE users SET user_metadata = ?, encrypted_password = COALESCE(?, "
            "encrypted_password),"
            " updated_at = ? WHERE id = ?");
        st.bind(1, user.metadata.dump()).bind(2, hash.empty() ? Value(nullptr) : Value(hash));
        st.bind(3, user.updated_at).bind(4, user.id);
        st.run();
        tx.commit();
        send_auth_json(req, res, 200, user_json(user));
    });
}

void AuthApi::logout(const httplib::Request& req, httplib::Response& res) {
    run(req, res, [&] {
        const Claims claims = caller_claims(req, keys_);
        std::string scope = param(parse_query(req.target), "scope");
        if (scope.empty())
            scope = "global";
        if (scope != "global" && scope != "local" && scope != "others") {
            fail(400, "validation_failed", "Unsupported logout scope \"" + scope + "\"");
        }
        auto c = store_.connection();
        Transaction tx(*c);
        std::string sql = "DELETE FROM sessions WHERE user_id = ?";
        if (scope == "local")
            sql += " AND id = ?";
        if (scope == "others")
            sql += " AND id <> ?";
        auto st = c->prepare(sql);
        st.bind(1, claims.user_id);
        if (scope != "global")
            st.bind(2, claims.session_id);
        st.run();
        tx.commit();
        if (wants_api_2024(req))
            res.set_header("X-Supabase-Api-Version", "2024-01-01");
        res.status = 204;
    });
}

void AuthApi::verify_link(const httplib::Request& req, httplib::Response& res) {
    run(req, res, [&] {
        const QueryParams params = parse_query(req.target);
        const std::string token = param(params, "token");
        std::string type = param(params, "type");
        if (type == "email")
            type = "signup";
        const std::string redirect = param(params, "redirect_to");
        const bool redirecting = loopback_url(redirect);
        auto c = store_.connection();
        Transaction tx(*c);
        std::optional<std::string> owner;
        if (type == "signup" || type == "recovery")
            owner = link_owner(*c, token, type);
        if (!owner) {
            if (redirecting) {
                res.set_redirect(
                    redirect +
                        "#error=access_denied&error_code=otp_expired&error_description="
                        "Email+link+is+invalid+or+has+expired",
                    303);
            } else {
                send_bad_link(res);
            }
            return;
        }
        if (type == "recovery" && !redirecting) {
            // The link opens the form; the token is spent when the new password is saved.
            send_page(res, 200, "Nouveau mot de passe", reset_form(token, ""));
            return;
        }
        spend_links(*c, *owner, type);
        confirm_email(*c, *owner);
        if (redirecting) {
            auto user = load_user(*c, "id", *owner);
            ordered_json s = new_session({keys_, settings_.token_ttl, public_url_}, *c, *user, "");
            tx.commit();
            res.set_redirect(
                redirect + "#access_token=" + s["access_token"].get<std::string>() +
                    "&expires_at=" + std::to_string(s["expires_at"].get<std::int64_t>()) +
                    "&expires_in=" + std::to_string(settings_.token_ttl) + "&refresh_token=" +
                    s["refresh_token"].get<std::string>() + "&token_type=bearer&type=" + type,
                303);
            return;
        }
        tx.commit();
        send_page(res, 200, "Adresse e-mail confirmée",
                  "<p>✓ Votre adresse e-mail est confirmée. Vous pouvez revenir à l'application "
                  "QCM ORVEL Pro et vous connecter.</p>");
    });
}

void AuthApi::verify_post(const httplib::Request& req, httplib::Response& res) {
    run(req, res, [&] {
        const QueryParams form = parse_query("?" + req.body);
        const std::string token = param(form, "token");
        if (param(form, "type") != "recovery") {
            send_bad_link(res);
            return;
        }
        const std::string password = param(form, "password");
        std::string problem;
        if (password != param(form, "password_confirm")) {
            problem = "Les deux mots de passe ne correspondent pas.";
        } else if (password.size() < min_password) {
            problem = "Le mot de passe doit contenir au moins 6 caractères.";
        } else if (password.size() > max_password) {
            problem = "Le mot de passe ne peut pas dépasser 72 caractères.";
        }
        {
            auto c = store_.connection();
            if (!link_owner(*c, token, "recovery")) {
                send_bad_link(res);
                return;
            }
        }
        if (!problem.empty()) {
            send_page(res, 400, "Nouveau mot de passe", reset_form(token, problem));
            return;
        }
        const std::string hash = hash_password(password);
        auto c = store_.connection();
        Transaction tx(*c);
        auto owner = link_owner(*c, token, "recovery");
        if (!owner) {
            send_bad_link(res);
            return;
        }
        spend_links(*c, *owner, "recovery");
        confirm_email(*c, *owner);
        auto st =
            c->prepare("UPDATE users SET encrypted_password = ?, updated_at = ? WHERE id = ?");
        st.bind(1, hash).bind(2, format_rfc3339(now_micros())).bind(3, *owner);
        st.run();
        tx.commit();
        send_page(res, 200, "Mot de passe modifié",
                  "<p>✓ Votre mot de passe est enregistré. Vous pouvez revenir à l'application "
                  "QCM ORVEL Pro et vous connecter avec ce nouveau mot de passe.</p>");
    });
}

}  // namespace qcm::backend
