#include "data/curl_backend_client.h"

#include "data/error_messages.h"
#include "data/json_limits.h"
#include "data/json_reader.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <memory>
#include <new>
#include <sstream>

namespace qcm {

struct HttpRequest {
    std::string method;
    std::string target;  // path and query under the base URL
    std::string body;
    std::vector<std::string> headers;
};

struct HttpAnswer {
    long status = 0;
    std::string body;
    std::optional<BackendError> transport_error;
};

namespace {

std::int64_t now_unix() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string format_seconds(double seconds) {
    std::ostringstream out;
    out << std::setprecision(3) << seconds;
    return out.str();
}

// "host:port" of the base URL, for transport messages.
std::string host_of(const std::string& url) {
    auto start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    auto end = url.find_first_of("/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::optional<std::string> string_field(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// Seconds from a JSON number, clamped to a range where adding a clock reading cannot overflow:
// a hostile 1e300 or 2^63 becomes a far but harmless date.
std::optional<std::int64_t> clamped_seconds(const Json& value) {
    constexpr std::int64_t limit = std::int64_t{1} << 40;  // about 35,000 years
    if (value.is_number_unsigned())
        return static_cast<std::int64_t>(
            std::min<std::uint64_t>(value.get<std::uint64_t>(), limit));
    if (value.is_number_integer())
        return std::clamp(value.get<std::int64_t>(), -limit, limit);
    if (value.is_number_float()) {
        const double seconds = value.get<double>();
        if (!std::isfinite(seconds))
            return std::nullopt;
        return static_cast<std::int64_t>(
            std::clamp(seconds, -static_cast<double>(limit), static_cast<double>(limit)));
    }
    return std::nullopt;
}

std::string dump(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string base64url_decode(const std::string& in) {
    std::string out;
    unsigned value = 0;  // wraps: only the low bits matter
    int bits = -8;
    for (char c : in) {
        unsigned digit;
        if (c >= 'A' && c <= 'Z')
            digit = c - 'A';
        else if (c >= 'a' && c <= 'z')
            digit = c - 'a' + 26u;
        else if (c >= '0' && c <= '9')
            digit = c - '0' + 52u;
        else if (c == '-' || c == '+')
            digit = 62;
        else if (c == '_' || c == '/')
            digit = 63;
        else if (c == '=')
            break;
        else
            return {};
        value = (value << 6) | digit;
        bits += 6;
        if (bits >= 0) {
            out.push_back(static_cast<char>((value >> bits) & 0xFF));
            bits -= 8;
        }
    }
    return out;
}

bool is_expired_token_answer(const HttpAnswer& answer) {
    if (answer.transport_error || answer.status != 401)
        return false;
    auto json = parse_json_bounded(answer.body);
    if (!json.is_object())
        return false;
    auto code = string_field(json, "code").value_or("");
    auto message = string_field(json, "message").value_or("");
    return code == "PGRST303" || message.find("JWT expired") != std::string::npos;
}

// A 2xx answer read as JSON (an empty body is an empty list); anything else throws.
Json interpret(const HttpAnswer& answer) {
    if (answer.transport_error)
        throw *answer.transport_error;
    if (answer.status < 200 || answer.status >= 300) {
        throw backend_error_from_answer(answer.status, answer.body);
    }
    if (answer.body.find_first_not_of(" \t\r\n") == std::string::npos)
        return Json::array();
    // One pass, nesting bounded on the way: a bank of ten thousand questions is read as fast
    // as it arrives.
    JsonReadError error;
    std::optional<Json> json = read_json(answer.body, kMaxJsonDepth, &error);
    if (!json) {
        throw BackendError("Réponse invalide du serveur (HTTP " + std::to_string(answer.status) +
                               ") : " +
                               (error.too_deep ? json_too_deep_text()
                                               : std::string("le contenu reçu n'est pas du JSON")),
                           answer.status);
    }
    return std::move(*json);
}

Json interpret_rows(const HttpAnswer& answer) {
    Json rows = interpret(answer);
    if (!rows.is_array()) {
        throw BackendError("Réponse invalide du serveur (HTTP " + std::to_string(answer.status) +
                               ") : une liste de lignes était attendue",
                           answer.status);
    }
    return rows;
}

std::string filter_query(const EqFilters& filters) {
    std::string query;
    for (const auto& [column, value] : filters) {
        query += '&' + percent_encode(column) + "=eq." + percent_encode(value);
    }
    return query;
}

HttpRequest select_request(const SelectQuery& query) {
    std::string target =
        "/rest/v1/" + percent_encode(query.table) + "?select=*" + filter_query(query.filters);
    if (query.order) {
        target += "&order=" + percent_encode(query.order->column) +
                  (query.order->descending ? ".desc" : ".asc");
    }
    return {"GET", target, {}, {}};
}

HttpRequest rest_request(const RestRequest& request) {
    const std::string table = "/rest/v1/" + percent_encode(request.table);
    switch (request.kind) {
        case RestRequest::Kind::select:
            break;
        case RestRequest::Kind::insert:
            return {"POST", table, dump(request.body), {"Prefer: return=representation"}};
        case RestRequest::Kind::update: {
            std::string query = filter_query(request.filters);
            if (!query.empty())
                query[0] = '?';
            return {"PATCH", table + query, dump(request.body), {"Prefer: return=representation"}};
        }
        case RestRequest::Kind::upsert:
            return {"POST",
                    table + "?on_conflict=" + percent_encode(request.on_conflict),
                    dump(request.body),
                    {"Prefer: resolution=merge-duplicates,return=representation"}};
        case RestRequest::Kind::remove: {
            std::string query = filter_query(request.filters);
            if (!query.empty())
                query[0] = '?';
            return {"DELETE", table + query, {}, {"Prefer: return=representation"}};
        }
    }
    return select_request({request.table, request.filters, request.order});
}

struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string answer;
    std::size_t limit = 0;
    // Bytes kept by every answer of the batch: the cap holds for the whole batch, so parallel
    // reads cannot each fill it.
    std::size_t* batch_bytes = nullptr;
    bool too_big = false;
    bool http_address = false;
    char error_text[CURL_ERROR_SIZE] = {};
    CURLcode result = CURLE_OK;

    ~Transfer() {
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
};

std::size_t on_answer_bytes(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (*transfer->batch_bytes + bytes > transfer->limit) {
        transfer->too_big = true;
        return 0;
    }
    *transfer->batch_bytes += bytes;
    transfer->answer.append(data, bytes);
    return bytes;
}

std::string transport_message(const Transfer& transfer, const std::string& host,
                              const CurlClientOptions& options) {
    if (transfer.too_big || transfer.result == CURLE_FILESIZE_EXCEEDED) {
        return "Réponse du serveur " + host + " refusée : plus de " +
               std::to_string(transfer.limit >> 20) + " Mio";
    }
    // curl's own words stay in the error's text, for the log; they are not shown.
    const std::string curl_text = transfer.error_text;
    const auto detail = [&curl_text](const std::string& sentence) {
        return with_transport_detail(sentence, curl_text);
    };
    switch (transfer.result) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return detail("Serveur introuvable : " + host);
        case CURLE_COULDNT_CONNECT:
            return detail("Impossible de joindre le serveur " + host +
                          " : connexion refusée ou hôte injoignable");
        case CURLE_OPERATION_TIMEDOUT: {
            curl_off_t connected = 0;
            curl_easy_getinfo(transfer.easy, CURLINFO_CONNECT_TIME_T, &connected);
            if (connected == 0) {
                return "Connexion au serveur " + host + " impossible : délai de " +
                       format_seconds(options.connect_timeout_s) + " s dépassé";
            }
            return "Le serveur " + host + " n'a pas répondu : délai de " +
                   format_seconds(options.timeout_s) + " s dépassé";
        }
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return detail("Échec de la connexion sécurisée (TLS) avec " + host);
        case CURLE_UNSUPPORTED_PROTOCOL:
            // With an http(s) address, curl says this of a reply that is not HTTP at all.
            if (transfer.http_address)
                return "Le serveur " + host + " a répondu autre chose que du HTTP";
            return detail("Adresse du serveur invalide : " + host);
        case CURLE_URL_MALFORMAT:
            return detail("Adresse du serveur invalide : " + host);
        case CURLE_WEIRD_SERVER_REPLY:
            return "Le serveur " + host + " a répondu autre chose que du HTTP";
        case CURLE_PARTIAL_FILE:
            return "La réponse du serveur " + host + " est arrivée incomplète";
        case CURLE_OUT_OF_MEMORY:
            return "Mémoire insuffisante pour lire la réponse du serveur " + host;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return detail("La connexion avec le serveur " + host + " a été interrompue");
        default:
            return detail("Échec de la requête vers " + host + " (erreur " +
                          std::to_string(static_cast<int>(transfer.result)) + " du client HTTP)");
    }
}

void global_init() {
    static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)code;
}

}  // namespace

double seconds_from_env(const char* name, double fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value) || value <= 0)
        return fallback;
    return value;
}

std::string percent_encode(const std::string& value) {
    if (value.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw BackendError("Requête impossible : une valeur dépasse la taille permise");
    // libcurl ignores the handle since 7.82 and keeps exactly the unreserved set.
    std::unique_ptr<char, decltype(&curl_free)> escaped(
        curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size())), &curl_free);
    if (!escaped)
        throw std::bad_alloc();
    return escaped.get();
}

JwtClaims jwt_claims(const std::string& token) {
    JwtClaims result;
    const auto first = token.find('.');
    if (first == std::string::npos)
        return result;
    const auto second = token.find('.', first + 1);
    if (second == std::string::npos)
        return result;
    const Json claims =
        parse_json_bounded(base64url_decode(token.substr(first + 1, second - first - 1)));
    if (!claims.is_object())
        return result;
    if (const auto exp = claims.find("exp"); exp != claims.end())
        result.exp = clamped_seconds(*exp);
    result.email = string_field(claims, "email");
    if (result.email && result.email->empty())
        result.email.reset();
    return result;
}

BackendError backend_error_from_answer(long status, const std::string& body) {
    std::optional<std::string> message;
    std::string code;
    auto json = parse_json_bounded(body);
    bool server_words = false;
    if (json.is_object()) {
        for (const char* key : {"msg", "message", "error_description", "error"}) {
            if ((message = string_field(json, key))) {
                server_words = true;
                break;
            }
        }
        for (const char* key : {"error_code", "code", "error"}) {
            auto it = json.find(key);
            if (it == json.end())
                continue;
            if (it->is_string())
                code = it->get<std::string>();
            if (!code.empty())
                break;
        }
    }
    if (!message) {
        message = "Erreur du serveur (HTTP " + std::to_string(status) + ")";
        if (!body.empty() && !json.is_object())
            *message += " : réponse illisible, ce n'est pas du JSON";
    }
    if (status == 429)
        message = "Too many requests: " + *message;
    return BackendError(*message, status, code, server_words);
}

AuthResult auth_result_from_json(const Json& answer) {
    AuthResult result;
    if (!answer.is_object())
        return result;
    auto read_user = [](const Json& object) -> std::optional<AuthUser> {
        if (!object.is_object())
            return std::nullopt;
        auto id = string_field(object, "id");
        if (!id || id->empty())
            return std::nullopt;
        return AuthUser{*id, string_field(object, "email").value_or(""), object};
    };
    if (auto token = string_field(answer, "access_token")) {
        AuthSession session;
        session.access_token = *token;
        session.refresh_token = string_field(answer, "refresh_token").value_or("");
        if (auto exp = jwt_claims(*token).exp) {
            session.expires_at = *exp;
        } else if (auto at = answer.contains("expires_at") ? clamped_seconds(answer["expires_at"])
                                                           : std::nullopt) {
            session.expires_at = *at;
        } else if (auto in = answer.contains("expires_in") ? clamped_seconds(answer["expires_in"])
                                                           : std::nullopt) {
            session.expires_at = now_unix() + *in;
        }
        result.session = session;
        if (answer.contains("user"))
            result.user = read_user(answer["user"]);
    } else {
        result.user = read_user(answer);
    }
    return result;
}

CurlBackendClient::CurlBackendClient(std::string url, std::string anon_key,
                                     CurlClientOptions options)
    : url_(std::move(url)), anon_key_(std::move(anon_key)), options_(options) {
    while (!url_.empty() && url_.back() == '/') url_.pop_back();
    global_init();
    multi_ = curl_multi_init();
    if (!multi_)
        throw BackendError("Impossible d'initialiser le client HTTP");
    curl_multi_setopt(static_cast<CURLM*>(multi_), CURLMOPT_MAX_HOST_CONNECTIONS,
                      options_.max_connections_per_host);
}

CurlBackendClient::~CurlBackendClient() {
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

std::vector<HttpAnswer> CurlBackendClient::perform(const std::vector<HttpRequest>& requests,
                                                   const std::string& bearer) {
    CURLM* multi = static_cast<CURLM*>(multi_);
    const std::string host = host_of(url_);
    const bool secure = url_.rfind("https://", 0) == 0;
    std::vector<Transfer> transfers(requests.size());
    std::vector<HttpAnswer> answers(requests.size());
    std::size_t batch_bytes = 0;
    const bool http_address = secure || url_.rfind("http://", 0) == 0;

    for (std::size_t i = 0; i < requests.size(); ++i) {
        const HttpRequest& request = requests[i];
        Transfer& t = transfers[i];
        t.limit = options_.max_answer_bytes;
        t.batch_bytes = &batch_bytes;
        t.http_address = http_address;
        t.easy = curl_easy_init();
        if (!t.easy) {
            answers[i].transport_error = BackendError("Impossible d'initialiser le client HTTP");
            continue;
        }
        for (const std::string& header :
             {"apikey: " + anon_key_, "Authorization: Bearer " + bearer,
              std::string("Accept: application/json"), std::string("Expect:")}) {
            t.headers = curl_slist_append(t.headers, header.c_str());
        }
        if (!request.body.empty() || request.method != "GET") {
            t.headers = curl_slist_append(t.headers, "Content-Type: application/json");
        }
        for (const auto& header : request.headers) {
            t.headers = curl_slist_append(t.headers, header.c_str());
        }
        const std::string url = url_ + request.target;
        curl_easy_setopt(t.easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(t.easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, t.headers);
        curl_easy_setopt(t.easy, CURLOPT_NOSIGNAL, 1L);
        // Over HTTPS (HTTP/2) parallel requests share one connection instead of opening more;
        // plain HTTP is HTTP/1.1, where waiting would only serialise the first answer.
        curl_easy_setopt(t.easy, CURLOPT_PIPEWAIT, secure ? 1L : 0L);
        curl_easy_setopt(t.easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(t.easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(t.easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(options_.connect_timeout_s * 1000));
        curl_easy_setopt(t.easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeout_s * 1000));
        curl_easy_setopt(t.easy, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(options_.max_answer_bytes));
        curl_easy_setopt(t.easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(t.easy, CURLOPT_WRITEFUNCTION, on_answer_bytes);
        curl_easy_setopt(t.easy, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(t.easy, CURLOPT_ERRORBUFFER, t.error_text);
        curl_easy_setopt(t.easy, CURLOPT_PRIVATE, &t);
        if (request.method == "GET") {
            curl_easy_setopt(t.easy, CURLOPT_HTTPGET, 1L);
        } else {
            curl_easy_setopt(t.easy, CURLOPT_POSTFIELDS, request.body.c_str());
            curl_easy_setopt(t.easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size()));
            if (request.method != "POST") {
                curl_easy_setopt(t.easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
            }
        }
        curl_multi_add_handle(multi, t.easy);
    }

    int running = 0;
    do {
        CURLMcode code = curl_multi_perform(multi, &running);
        if (code == CURLM_OK && running > 0)
            code = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        if (code != CURLM_OK) {
            for (auto& answer : answers) {
                answer.transport_error = BackendError(
                    with_transport_detail("Échec du client HTTP", curl_multi_strerror(code)));
            }
            running = 0;
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
            t->result = message->data.result;
        }
    } while (running > 0);

    for (std::size_t i = 0; i < transfers.size(); ++i) {
        Transfer& t = transfers[i];
        if (!t.easy)
            continue;
        curl_multi_remove_handle(multi, t.easy);
        if (answers[i].transport_error)
            continue;
        if (t.result != CURLE_OK || t.too_big) {
            answers[i].transport_error = BackendError(transport_message(t, host, options_));
            continue;
        }
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &answers[i].status);
        answers[i].body = std::move(t.answer);
    }
    return answers;
}

std::string CurlBackendClient::bearer_for_request() {
    std::lock_guard<std::mutex> lock(session_mutex_);
    if (!session_)
        return anon_key_;
    const std::int64_t now = now_unix();
    if (!session_->refresh_token.empty() && session_->expires_at > 0 &&
        now + options_.renew_margin_s >= session_->expires_at) {
        try {
            renew_locked();
        } catch (const BackendError&) {
            // A token still valid for a few seconds is better than failing the request.
            if (now >= session_->expires_at)
                throw;
        }
    }
    return session_->access_token;
}

bool CurlBackendClient::renew_after_expiry(const std::string& used_token) {
    std::lock_guard<std::mutex> lock(session_mutex_);
    if (!session_ || session_->refresh_token.empty())
        return false;
    if (session_->access_token == used_token)
        renew_locked();
    return true;
}

void CurlBackendClient::renew_locked() {
    Json body = {{"refresh_token", session_->refresh_token}};
    HttpRequest request{"POST", "/auth/v1/token?grant_type=refresh_token", dump(body), {}};
    AuthResult renewed = auth_result_from_json(interpret(perform({request}, anon_key_).front()));
    if (!renewed.session) {
        throw BackendError("Réponse invalide du serveur : la session n'a pas pu être renouvelée");
    }
    session_ = *renewed.session;
}

std::optional<AuthSession> CurlBackendClient::session() const {
    std::lock_guard<std::mutex> lock(session_mutex_);
    return session_;
}

std::optional<std::string> CurlBackendClient::signed_in_email() const {
    const std::optional<AuthSession> current = session();
    if (!current)
        return std::nullopt;
    return jwt_claims(current->access_token).email;
}

Json CurlBackendClient::rest(const HttpRequest& request) {
    std::string bearer = bearer_for_request();
    HttpAnswer answer = std::move(perform({request}, bearer).front());
    if (is_expired_token_answer(answer) && renew_after_expiry(bearer)) {
        answer = std::move(perform({request}, bearer_for_request()).front());
    }
    return interpret(answer);
}

Json CurlBackendClient::select(const std::string& table, const EqFilters& filters,
                               const std::optional<OrderBy>& order) {
    auto outcome = std::move(select_concurrently({SelectQuery{table, filters, order}}).front());
    if (outcome.error)
        throw *outcome.error;
    return std::move(outcome.rows);
}

std::vector<SelectOutcome> CurlBackendClient::select_concurrently(
    const std::vector<SelectQuery>& queries) {
    std::vector<RestRequest> selects;
    for (const auto& query : queries) {
        RestRequest request;
        request.table = query.table;
        request.filters = query.filters;
        request.order = query.order;
        selects.push_back(std::move(request));
    }
    return send_concurrently(selects);
}

std::vector<SelectOutcome> CurlBackendClient::send_concurrently(
    const std::vector<RestRequest>& batch) {
    std::vector<SelectOutcome> outcomes(batch.size());
    std::vector<HttpRequest> requests;
    for (const auto& request : batch) requests.push_back(rest_request(request));
    try {
        std::string bearer = bearer_for_request();
        std::vector<HttpAnswer> answers = perform(requests, bearer);

        std::vector<std::size_t> expired;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            if (is_expired_token_answer(answers[i]))
                expired.push_back(i);
        }
        if (!expired.empty() && renew_after_expiry(bearer)) {
            std::vector<HttpRequest> again;
            for (std::size_t i : expired) again.push_back(requests[i]);
            std::vector<HttpAnswer> retried = perform(again, bearer_for_request());
            for (std::size_t k = 0; k < expired.size(); ++k) {
                answers[expired[k]] = std::move(retried[k]);
            }
        }
        for (std::size_t i = 0; i < answers.size(); ++i) {
            try {
                outcomes[i].rows = batch[i].kind == RestRequest::Kind::select
                                       ? interpret_rows(answers[i])
                                       : interpret(answers[i]);
            } catch (const BackendError& error) {
                outcomes[i].error = error;
            }
        }
    } catch (const BackendError& error) {
        for (auto& outcome : outcomes) outcome.error = error;
    }
    return outcomes;
}

Json CurlBackendClient::insert(const std::string& table, const Json& row) {
    return rest(rest_request({RestRequest::Kind::insert, table, {}, std::nullopt, row, {}}));
}

Json CurlBackendClient::update(const std::string& table, const Json& values,
                               const EqFilters& filters) {
    return rest(
        rest_request({RestRequest::Kind::update, table, filters, std::nullopt, values, {}}));
}

Json CurlBackendClient::upsert(const std::string& table, const Json& row,
                               const std::string& on_conflict) {
    return rest(
        rest_request({RestRequest::Kind::upsert, table, {}, std::nullopt, row, on_conflict}));
}

Json CurlBackendClient::remove(const std::string& table, const EqFilters& filters) {
    return rest(rest_request({RestRequest::Kind::remove, table, filters, std::nullopt, {}, {}}));
}

Json CurlBackendClient::rpc(const std::string& function, const Json& args) {
    return rest({"POST", "/rest/v1/rpc/" + percent_encode(function), dump(args), {}});
}

Json CurlBackendClient::auth(const std::string& target, const Json& body) {
    return interpret(perform({{"POST", target, dump(body), {}}}, anon_key_).front());
}

AuthResult CurlBackendClient::sign_in_with_password(const std::string& email,
                                                    const std::string& password) {
    AuthResult result = auth_result_from_json(
        auth("/auth/v1/token?grant_type=password", {{"email", email}, {"password", password}}));
    if (result.user && result.session) {
        std::lock_guard<std::mutex> lock(session_mutex_);
        session_ = result.session;
    }
    return result;
}

AuthResult CurlBackendClient::sign_up(const std::string& email, const std::string& password,
                                      const std::string& full_name) {
    // A new account is not signed in: its session, if any, is only handed back.
    return auth_result_from_json(
        auth("/auth/v1/signup",
             {{"email", email}, {"password", password}, {"data", {{"full_name", full_name}}}}));
}

void CurlBackendClient::reset_password_for_email(const std::string& email) {
    auth("/auth/v1/recover", {{"email", email}});
}

}  // namespace qcm
