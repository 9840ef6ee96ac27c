#pragma once

#include <httplib.h>

#include <string>

#include <nlohmann/json.hpp>

namespace qcm::backend {

using ordered_json = nlohmann::ordered_json;

constexpr const char* json_type = "application/json; charset=utf-8";

// Bodies nested deeper than this are malformed for us.
constexpr int max_json_depth = 32;

struct RestError {
    int status;
    std::string code;
    std::string message;
    ordered_json details = nullptr;
    ordered_json hint = nullptr;
};

void send_rest_error(httplib::Response& res, const RestError& e);

// Auth errors: shape 2 by default, shape 3 when the request asks for API version 2024-01-01.
struct AuthError {
    int status;
    std::string error_code;
    std::string message;
    ordered_json extra = ordered_json::object();
};

bool wants_api_2024(const httplib::Request& req);
void send_auth_error(const httplib::Request& req, httplib::Response& res, const AuthError& e);
void send_auth_json(const httplib::Request& req, httplib::Response& res, int status,
                    const ordered_json& body);

// The token of "Authorization: Bearer <token>", or empty.
std::string bearer_token(const httplib::Request& req, bool* present = nullptr);

// The apikey of the request (header, else the query parameter), or empty.
std::string api_key(const httplib::Request& req);

}  // namespace qcm::backend
