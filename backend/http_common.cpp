#include "backend/http_common.h"

#include "backend/util.h"

namespace qcm::backend {

void send_rest_error(httplib::Response& res, const RestError& e) {
    ordered_json body = {
        {"code", e.code}, {"details", e.details}, {"hint", e.hint}, {"message", e.message}};
    res.status = e.status;
    res.set_content(body.dump(), json_type);
}

bool wants_api_2024(const httplib::Request& req) {
    return trim(req.get_header_value("X-Supabase-Api-Version")) == "2024-01-01";
}

void send_auth_json(const httplib::Request& req, httplib::Response& res, int status,
                    const ordered_json& body) {
    if (wants_api_2024(req))
        res.set_header("X-Supabase-Api-Version", "2024-01-01");
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void send_auth_error(const httplib::Request& req, httplib::Response& res, const AuthError& e) {
    ordered_json body;
    if (wants_api_2024(req)) {
        body = {{"code", e.error_code}, {"message", e.message}};
    } else {
        body = {{"code", e.status}, {"error_code", e.error_code}, {"msg", e.message}};
    }
    for (const auto& [k, v] : e.extra.items()) body[k] = v;
    send_auth_json(req, res, e.status, body);
}

std::string bearer_token(const httplib::Request& req, bool* present) {
    const std::string value = trim(req.get_header_value("Authorization"));
    if (present)
        *present = req.has_header("Authorization");
    if (value.size() > 7 && to_lower_ascii(value.substr(0, 7)) == "bearer ") {
        return trim(value.substr(7));
    }
    return {};
}

std::string api_key(const httplib::Request& req) {
    if (req.has_header("apikey"))
        return trim(req.get_header_value("apikey"));
    for (const auto& [k, v] : parse_query(req.target)) {
        if (k == "apikey")
            return trim(v);
    }
    return {};
}

}  // namespace qcm::backend
