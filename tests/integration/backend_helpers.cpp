#include "backend_helpers.h"

#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace qcm::testing {

nlohmann::json body_json(const HttpResponse& r) {
    auto parsed = nlohmann::json::parse(r.body, nullptr, false);
    if (parsed.is_discarded())
        throw std::runtime_error("not JSON: " + r.body);
    return parsed;
}

std::string base64url(const std::string& data) {
    std::string out(
        sodium_base64_encoded_len(data.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()),
                      data.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.pop_back();
    return out;
}

std::string base64url_decode(const std::string& text) {
    std::string out(text.size(), '\0');
    size_t len = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
        throw std::runtime_error("bad base64url: " + text);
    }
    out.resize(len);
    return out;
}

std::string forge_token(const nlohmann::json& header, const nlohmann::json& payload,
                        const std::string& secret, const std::string& alg) {
    const std::string input = base64url(header.dump()) + "." + base64url(payload.dump());
    const auto* key = reinterpret_cast<const unsigned char*>(secret.data());
    const auto* msg = reinterpret_cast<const unsigned char*>(input.data());
    std::string mac;
    if (alg == "HS512") {
        crypto_auth_hmacsha512_state st;
        unsigned char out[crypto_auth_hmacsha512_BYTES];
        crypto_auth_hmacsha512_init(&st, key, secret.size());
        crypto_auth_hmacsha512_update(&st, msg, input.size());
        crypto_auth_hmacsha512_final(&st, out);
        mac.assign(reinterpret_cast<char*>(out), sizeof out);
    } else {
        crypto_auth_hmacsha256_state st;
        unsigned char out[crypto_auth_hmacsha256_BYTES];
        crypto_auth_hmacsha256_init(&st, key, secret.size());
        crypto_auth_hmacsha256_update(&st, msg, input.size());
        crypto_auth_hmacsha256_final(&st, out);
        mac.assign(reinterpret_cast<char*>(out), sizeof out);
    }
    return input + "." + base64url(mac);
}

nlohmann::json token_claims(const std::string& token) {
    auto first = token.find('.');
    auto second = token.find('.', first + 1);
    return nlohmann::json::parse(base64url_decode(token.substr(first + 1, second - first - 1)));
}

std::vector<std::string> outbox_mails(const BackendProcess& backend) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    const fs::path dir = fs::path(backend.data_dir()) / "outbox";
    std::error_code ec;
    if (fs::is_directory(dir, ec)) {
        for (const auto& e : fs::directory_iterator(dir)) {
            if (e.path().extension() == ".eml")
                files.push_back(e.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> mails;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        mails.push_back(ss.str());
    }
    return mails;
}

std::string mail_link(const std::string& mail) {
    std::smatch m;
    if (!std::regex_search(mail, m,
                           std::regex(R"((http://127\.0\.0\.1:\d+/auth/v1/verify\?\S+))"))) {
        throw std::runtime_error("no link in mail: " + mail);
    }
    return m[1];
}

}  // namespace qcm::testing
