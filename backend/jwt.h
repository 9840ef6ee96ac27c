#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qcm::backend::jwt {

// HS256 only: a token naming any other algorithm is refused before its signature is looked at.
std::string sign(const nlohmann::json& payload, const std::string& secret);

enum class Status { ok, malformed, bad_algorithm, bad_signature, expired };

struct Verified {
    Status status = Status::malformed;
    std::string message;  // what went wrong, in PostgREST's words
    nlohmann::json claims;
};

// Tokens longer than this are refused unread.
constexpr std::size_t max_token_length = 4096;

Verified verify(std::string_view token, const std::string& secret, std::int64_t now_seconds);

}  // namespace qcm::backend::jwt
