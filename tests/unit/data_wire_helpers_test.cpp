#include <gtest/gtest.h>

#include <cstdlib>

#include "data/curl_backend_client.h"

namespace {

using qcm::Json;

std::string base64url(const std::string& in) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned value = 0;  // wraps: only the low bits matter
    int bits = -6;
    for (unsigned char c : in) {
        value = (value << 8) | c;
        bits += 8;
        while (bits >= 0) {
            out.push_back(alphabet[(value >> bits) & 0x3F]);
            bits -= 6;
        }
    }
    if (bits > -6)
        out.push_back(alphabet[((value << 8) >> (bits + 8)) & 0x3F]);
    return out;
}

std::string jwt_with(const Json& claims) {
    return base64url(R"({"alg":"HS256","typ":"JWT"})") + "." + base64url(claims.dump()) + ".sig";
}

TEST(PercentEncode, KeepsOnlyUnreservedBytes) {
    EXPECT_EQ(qcm::percent_encode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(qcm::percent_encode("a&b+c,d(e)\"f'g h=i#j%k/l?m"),
              "a%26b%2Bc%2Cd%28e%29%22f%27g%20h%3Di%23j%25k%2Fl%3Fm");
    EXPECT_EQ(qcm::percent_encode("Météo ✈"), "M%C3%A9t%C3%A9o%20%E2%9C%88");
    EXPECT_EQ(qcm::percent_encode(""), "");
    EXPECT_EQ(qcm::percent_encode(std::string("a\0\xff", 3)), "a%00%FF");
}

TEST(JwtClaims, ReadsExpAndEmailOrGivesNothing) {
    const auto both = qcm::jwt_claims(
        jwt_with({{"sub", "u"}, {"exp", 1700000000}, {"email", "camille@exemple.fr"}}));
    EXPECT_EQ(both.exp, 1700000000);
    EXPECT_EQ(both.email, "camille@exemple.fr");
    // Payload lengths that need no padding, one and two padding characters.
    for (const char* pad : {"", "x", "xy"}) {
        EXPECT_EQ(qcm::jwt_claims(jwt_with({{"p", pad}, {"exp", 42}})).exp, 42) << pad;
    }
    struct Case {
        std::string token;
        const char* why;
    };
    for (const Case& c : {Case{"not-a-jwt", "no dots"}, Case{"a.!!!.c", "not base64url"},
                          Case{"h.W1tb.s", "a payload of \"[[[\", never closed"},
                          Case{jwt_with(Json::array({1, 2})), "not an object"},
                          Case{jwt_with({{"sub", "u"}}), "neither claim"},
                          Case{jwt_with({{"exp", "soon"}, {"email", 7}}), "wrong types"},
                          Case{jwt_with({{"email", ""}}), "empty e-mail"}}) {
        const auto claims = qcm::jwt_claims(c.token);
        EXPECT_FALSE(claims.exp) << c.why;
        EXPECT_FALSE(claims.email) << c.why;
    }
    // One readable claim does not depend on the other.
    EXPECT_EQ(qcm::jwt_claims(jwt_with({{"exp", "soon"}, {"email", "a@b.fr"}})).email, "a@b.fr");
    EXPECT_EQ(qcm::jwt_claims(jwt_with({{"exp", 7}, {"email", ""}})).exp, 7);
}

TEST(JwtClaims, OutOfRangeTimesAreClampedNotUndefined) {
    const std::int64_t far = std::int64_t{1} << 40;
    EXPECT_EQ(qcm::jwt_claims(jwt_with({{"exp", 1e300}})).exp, far);
    EXPECT_EQ(qcm::jwt_claims(jwt_with({{"exp", -1e300}})).exp, -far);
    EXPECT_EQ(qcm::jwt_claims(jwt_with({{"exp", 18446744073709551615ULL}})).exp, far);
    EXPECT_EQ(qcm::jwt_claims(jwt_with({{"exp", 2.5}})).exp, 2);
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    auto huge_in = qcm::auth_result_from_json(
        {{"access_token", "opaque"}, {"expires_in", 1e300}, {"expires_at", "demain"}});
    ASSERT_TRUE(huge_in.session);
    EXPECT_GT(huge_in.session->expires_at, far);
    EXPECT_STREQ(qcm::backend_error_from_answer(400, deep).what(),
                 "Erreur du serveur (HTTP 400) : réponse illisible, ce n'est pas du JSON");
}

TEST(BackendErrorFromAnswer, TakesTheBackendsOwnMessage) {
    struct Case {
        long status;
        const char* body;
        const char* message;
        const char* code;
        bool server_words;  // the message is the server's, not ours
    };
    const Case cases[] = {
        {400, R"({"error":"invalid_grant","error_description":"Invalid login credentials"})",
         "Invalid login credentials", "invalid_grant", true},
        {400,
         R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})",
         "Invalid login credentials", "invalid_credentials", true},
        {400, R"({"code":"email_not_confirmed","message":"Email not confirmed"})",
         "Email not confirmed", "email_not_confirmed", true},
        {403,
         R"({"code":"42501","message":"new row violates row-level security policy for table \"t\"","details":null,"hint":null})",
         "new row violates row-level security policy for table \"t\"", "42501", true},
        {429,
         R"({"code":429,"error_code":"over_request_rate_limit","msg":"Request rate limit reached"})",
         "Too many requests: Request rate limit reached", "over_request_rate_limit", true},
        {429, "", "Too many requests: Erreur du serveur (HTTP 429)", "", false},
        {500, "<html><body><h1>500 Internal Server Error</h1></body></html>",
         "Erreur du serveur (HTTP 500) : réponse illisible, ce n'est pas du JSON", "", false},
        {502, R"({"unexpected":true})", "Erreur du serveur (HTTP 502)", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto error = qcm::backend_error_from_answer(c.status, c.body);
        EXPECT_STREQ(error.what(), c.message);
        EXPECT_EQ(error.status(), c.status);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.server_message(), c.server_words);
    }
}

TEST(AuthResultFromJson, ReadsASessionOrABareUser) {
    const std::string token = jwt_with({{"sub", "u1"}, {"exp", 2000000000}});
    auto signed_in = qcm::auth_result_from_json(
        {{"access_token", token},
         {"token_type", "bearer"},
         {"expires_in", 3600},
         {"expires_at", 1},
         {"refresh_token", "r1"},
         {"user", {{"id", "u1"}, {"email", "a@b.fr"}, {"user_metadata", {{"full_name", "A"}}}}}});
    ASSERT_TRUE(signed_in.user && signed_in.session);
    EXPECT_EQ(signed_in.user->id, "u1");
    EXPECT_EQ(signed_in.user->email, "a@b.fr");
    EXPECT_EQ(signed_in.user->raw["user_metadata"]["full_name"], "A");
    EXPECT_EQ(signed_in.session->access_token, token);
    EXPECT_EQ(signed_in.session->refresh_token, "r1");
    EXPECT_EQ(signed_in.session->expires_at, 2000000000);  // the token's own exp wins

    auto opaque = qcm::auth_result_from_json({{"access_token", "opaque"}, {"expires_at", 77}});
    ASSERT_TRUE(opaque.session);
    EXPECT_EQ(opaque.session->expires_at, 77);
    EXPECT_FALSE(opaque.user);

    auto bare = qcm::auth_result_from_json(
        {{"id", "u2"}, {"email", "c@d.fr"}, {"confirmation_sent_at", "2026-01-01T00:00:00Z"}});
    ASSERT_TRUE(bare.user);
    EXPECT_EQ(bare.user->id, "u2");
    EXPECT_FALSE(bare.session);

    EXPECT_FALSE(qcm::auth_result_from_json(Json::object()).user);
    EXPECT_FALSE(qcm::auth_result_from_json(Json::array()).user);
}

TEST(CurlClientOptions, TimeOutsComeFromTheEnvironment) {
    unsetenv("QCM_CONNECT_TIMEOUT_S");
    unsetenv("QCM_TIMEOUT_S");
    qcm::CurlClientOptions defaults;
    EXPECT_EQ(defaults.connect_timeout_s, 10);
    EXPECT_EQ(defaults.timeout_s, 30);
    EXPECT_EQ(defaults.max_answer_bytes, 64u << 20);
    setenv("QCM_CONNECT_TIMEOUT_S", "2.5", 1);
    setenv("QCM_TIMEOUT_S", "nonsense", 1);
    qcm::CurlClientOptions from_env;
    EXPECT_EQ(from_env.connect_timeout_s, 2.5);
    EXPECT_EQ(from_env.timeout_s, 30);
    setenv("QCM_TIMEOUT_S", "-4", 1);
    EXPECT_EQ(qcm::CurlClientOptions().timeout_s, 30);
    unsetenv("QCM_CONNECT_TIMEOUT_S");
    unsetenv("QCM_TIMEOUT_S");
}

}  // namespace
