#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/backend_process.h"
#include "support/http.h"

namespace qcm::testing {

// The JWT secret the token tests give the backend, so that they can forge tokens with it.
inline const std::string test_jwt_secret = "test-secret-0123456789abcdef0123456789abcdef";

nlohmann::json body_json(const HttpResponse& r);

std::string base64url(const std::string& data);
std::string base64url_decode(const std::string& text);
// header.payload.signature, signed with HMAC-SHA-256 or -512 ("HS256", "HS512").
std::string forge_token(const nlohmann::json& header, const nlohmann::json& payload,
                        const std::string& secret, const std::string& alg = "HS256");
nlohmann::json token_claims(const std::string& token);

// The .eml files of the backend's outbox, oldest first.
std::vector<std::string> outbox_mails(const BackendProcess& backend);
// The link a mail carries.
std::string mail_link(const std::string& mail);

}  // namespace qcm::testing
