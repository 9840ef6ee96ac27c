#include <gtest/gtest.h>

#include <regex>

#include "backend_helpers.h"

using nlohmann::json;

namespace qcm::testing {
namespace {

const std::map<std::string, std::string> api_2024 = {{"X-Supabase-Api-Version", "2024-01-01"}};

class BackendAuth : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { backend_ = new BackendProcess(); }
    static void TearDownTestSuite() { delete backend_; }

    static HttpResponse post(const std::string& path, const json& body,
                             std::map<std::string, std::string> extra = {}) {
        auto headers = backend_->anon_headers();
        for (const auto& [k, v] : extra) headers[k] = v;
        return http_request("POST", backend_->url() + "/auth/v1/" + path, headers, body.dump());
    }
    static HttpResponse sign_in(const std::string& email, const std::string& password,
                                std::map<std::string, std::string> extra = {}) {
        return post("token?grant_type=password", {{"email", email}, {"password", password}}, extra);
    }
    static HttpResponse with_token(const std::string& method, const std::string& path,
                                   const std::string& token, const std::string& body = "") {
        return http_request(method, backend_->url() + "/auth/v1/" + path,
                            {{"apikey", backend_->anon_key()},
                             {"Authorization", "Bearer " + token},
                             {"Content-Type", "application/json"}},
                            body);
    }

    static BackendProcess* backend_;
};

BackendProcess* BackendAuth::backend_ = nullptr;

TEST_F(BackendAuth, SignUpGivesASessionAndTheNameInUserMetadata) {
    auto r = post("signup", {{"email", "  Claire@Example.FR "},
                             {"password", "motdepasse"},
                             {"data", {{"full_name", "Claire Dupré"}}}});
    ASSERT_EQ(r.status, 200) << r.body;
    const json s = body_json(r);
    EXPECT_EQ(s["token_type"], "bearer");
    EXPECT_EQ(s["expires_in"], 3600);
    EXPECT_EQ(s["user"]["email"], "claire@example.fr");
    EXPECT_EQ(s["user"]["user_metadata"]["full_name"], "Claire Dupré");
    EXPECT_FALSE(s["user"]["email_confirmed_at"].is_null());
    const json claims = token_claims(s["access_token"]);
    EXPECT_EQ(claims["sub"], s["user"]["id"]);
    EXPECT_EQ(claims["role"], "authenticated");
    EXPECT_EQ(claims["aud"], "authenticated");
    EXPECT_EQ(claims["exp"].get<long>() - claims["iat"].get<long>(), 3600);
    EXPECT_EQ(claims["exp"], s["expires_at"]);
    EXPECT_TRUE(claims["session_id"].is_string());

    auto again = post("signup", {{"email", "claire@example.fr"}, {"password", "autrechose"}});
    EXPECT_EQ(again.status, 422);
    EXPECT_EQ(body_json(again)["error_code"], "user_already_exists");
    EXPECT_EQ(body_json(again)["msg"], "User already registered");

    auto me = with_token("GET", "user", s["access_token"]);
    ASSERT_EQ(me.status, 200) << me.body;
    EXPECT_EQ(body_json(me)["id"], s["user"]["id"]);
    EXPECT_EQ(body_json(me)["user_metadata"]["full_name"], "Claire Dupré");
}

TEST_F(BackendAuth, SignUpValidationErrors) {
    struct Case {
        json body;
        long status;
        std::string error_code, msg;
    } cases[] = {
        {{{"email", "pas-une-adresse"}, {"password", "secret123"}},
         400,
         "validation_failed",
         "Unable to validate email address: invalid format"},
        {{{"email", "a@b@c.fr"}, {"password", "secret123"}},
         400,
         "validation_failed",
         "Unable to validate email address: invalid format"},
        {{{"email", "court@example.fr"}, {"password", "12345"}},
         422,
         "weak_password",
         "Password should be at least 6 characters."},
        {{{"email", "long@example.fr"}, {"password", std::string(73, 'x')}},
         400,
         "validation_failed",
         "Password cannot be longer than 72 characters"},
    };
    for (const auto& c : cases) {
        auto r = post("signup", c.body);
        EXPECT_EQ(r.status, c.status) << c.body.dump() << ": " << r.body;
        EXPECT_EQ(body_json(r)["error_code"], c.error_code);
        EXPECT_EQ(body_json(r)["msg"], c.msg);
        EXPECT_EQ(body_json(r)["code"], c.status);
    }
    auto malformed = http_request("POST", backend_->url() + "/auth/v1/signup",
                                  backend_->anon_headers(), "{oops");
    EXPECT_EQ(malformed.status, 400);
    EXPECT_EQ(body_json(malformed)["error_code"], "bad_json");
}

TEST_F(BackendAuth, WrongCredentialsInBothErrorShapes) {
    backend_->create_user("denis@example.fr", "bonmotdepasse");
    for (const auto& [email, password] : std::vector<std::pair<std::string, std::string>>{
             {"denis@example.fr", "mauvais"}, {"inconnu@example.fr", "bonmotdepasse"}}) {
        auto shape2 = sign_in(email, password);
        EXPECT_EQ(shape2.status, 400);
        EXPECT_EQ(body_json(shape2), json({{"code", 400},
                                           {"error_code", "invalid_credentials"},
                                           {"msg", "Invalid login credentials"}}));
        auto shape3 = sign_in(email, password, api_2024);
        EXPECT_EQ(shape3.status, 400);
        EXPECT_EQ(body_json(shape3), json({{"code", "invalid_credentials"},
                                           {"message", "Invalid login credentials"}}));
        EXPECT_EQ(shape3.headers["x-supabase-api-version"], "2024-01-01");
    }
    auto grant = post("token?grant_type=magic", json::object());
    EXPECT_EQ(grant.status, 400);
    EXPECT_EQ(body_json(grant)["error_code"], "unsupported_grant_type");
}

TEST_F(BackendAuth, RefreshRotatesAndASpentTokenIsRefused) {
    const TestUser u = backend_->create_user("emma@example.fr");
    auto first = post("token?grant_type=refresh_token", {{"refresh_token", u.refresh_token}});
    ASSERT_EQ(first.status, 200) << first.body;
    const json s = body_json(first);
    EXPECT_NE(s["refresh_token"], u.refresh_token);
    EXPECT_EQ(s["user"]["id"], u.id);
    EXPECT_EQ(token_claims(s["access_token"])["session_id"],
              token_claims(u.access_token)["session_id"]);

    auto spent = post("token?grant_type=refresh_token", {{"refresh_token", u.refresh_token}});
    EXPECT_EQ(spent.status, 400);
    EXPECT_EQ(body_json(spent)["error_code"], "refresh_token_already_used");
    EXPECT_EQ(body_json(spent)["msg"], "Invalid Refresh Token: Already Used");
    // Reuse of a spent token ends the session it belonged to.
    auto after = post("token?grant_type=refresh_token", {{"refresh_token", s["refresh_token"]}});
    EXPECT_EQ(after.status, 400);
    EXPECT_EQ(body_json(after)["error_code"], "refresh_token_not_found");

    auto unknown = post("token?grant_type=refresh_token", {{"refresh_token", "nope"}}, api_2024);
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(body_json(unknown),
              json({{"code", "refresh_token_not_found"},
                    {"message", "Invalid Refresh Token: Refresh Token Not Found"}}));
}

TEST_F(BackendAuth, UserAndLogout) {
    const TestUser u = backend_->create_user("fanny@example.fr");
    auto none = http_request("GET", backend_->url() + "/auth/v1/user", backend_->anon_headers());
    EXPECT_EQ(none.status, 403);  // the anon key is a token without a user
    auto missing =
        http_request("GET", backend_->url() + "/auth/v1/user", {{"apikey", backend_->anon_key()}});
    EXPECT_EQ(missing.status, 401);
    EXPECT_EQ(body_json(missing)["error_code"], "no_authorization");

    auto renamed =
        with_token("PUT", "user", u.access_token, R"({"data":{"full_name":"Fanny R."}})");
    ASSERT_EQ(renamed.status, 200) << renamed.body;
    EXPECT_EQ(body_json(renamed)["user_metadata"]["full_name"], "Fanny R.");

    auto out = with_token("POST", "logout", u.access_token);
    EXPECT_EQ(out.status, 204) << out.body;
    EXPECT_EQ(with_token("GET", "user", u.access_token).status, 403);
    auto refresh = post("token?grant_type=refresh_token", {{"refresh_token", u.refresh_token}});
    EXPECT_EQ(body_json(refresh)["error_code"], "refresh_token_not_found");
    EXPECT_EQ(sign_in(u.email, u.password).status, 200);
}

TEST_F(BackendAuth, PasswordResetMailAndLink) {
    const TestUser u = backend_->create_user("gilles@example.fr", "ancienmdp");
    const size_t before = outbox_mails(*backend_).size();
    auto unknown = post("recover", {{"email", "personne@example.fr"}});
    EXPECT_EQ(unknown.status, 200);
    EXPECT_EQ(body_json(unknown), json::object());
    EXPECT_EQ(outbox_mails(*backend_).size(), before);

    auto sent = post("recover", {{"email", u.email}});
    ASSERT_EQ(sent.status, 200) << sent.body;
    EXPECT_EQ(body_json(sent), json::object());
    auto mails = outbox_mails(*backend_);
    ASSERT_EQ(mails.size(), before + 1);
    EXPECT_NE(mails.back().find("To: <gilles@example.fr>"), std::string::npos);
    const std::string link = mail_link(mails.back());
    EXPECT_NE(link.find("type=recovery"), std::string::npos);

    auto again = post("recover", {{"email", u.email}});
    EXPECT_EQ(again.status, 429);
    EXPECT_EQ(body_json(again)["error_code"], "over_email_send_rate_limit");
    EXPECT_TRUE(std::regex_match(
        body_json(again)["msg"].get<std::string>(),
        std::regex(R"(For security purposes, you can only request this after \d+ seconds\.)")));

    auto form = http_request("GET", link);
    ASSERT_EQ(form.status, 200);
    EXPECT_NE(form.body.find("Nouveau mot de passe"), std::string::npos);
    const std::string token =
        link.substr(link.find("token=") + 6, link.find('&') - link.find("token=") - 6);
    const std::string verify = backend_->url() + "/auth/v1/verify";
    const std::map<std::string, std::string> form_type = {
        {"Content-Type", "application/x-www-form-urlencoded"}};
    auto mismatch =
        http_request("POST", verify, form_type,
                     "type=recovery&token=" + token + "&password=nouveaump&password_confirm=autre");
    EXPECT_EQ(mismatch.status, 400);
    EXPECT_NE(mismatch.body.find("ne correspondent pas"), std::string::npos);
    auto saved = http_request(
        "POST", verify, form_type,
        "type=recovery&token=" + token + "&password=nouveaump&password_confirm=nouveaump");
    EXPECT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(sign_in(u.email, "ancienmdp").status, 400);
    EXPECT_EQ(sign_in(u.email, "nouveaump").status, 200);
    EXPECT_EQ(http_request("GET", link).status, 403);  // spent
}

class BackendConfirmation : public ::testing::Test {};

TEST_F(BackendConfirmation, NewAccountWaitsForTheMailedLink) {
    BackendOptions options;
    options.require_confirmation = true;
    BackendProcess backend(options);
    const std::string url = backend.url() + "/auth/v1/";
    const json creds = {{"email", "henri@example.fr"}, {"password", "secret123"}};
    json signup_body = creds;
    signup_body["data"] = {{"full_name", "Henri"}};
    auto r = http_request("POST", url + "signup", backend.anon_headers(), signup_body.dump());
    ASSERT_EQ(r.status, 200) << r.body;
    const json user = body_json(r);
    EXPECT_FALSE(user.contains("access_token"));
    EXPECT_TRUE(user["confirmation_sent_at"].is_string());
    EXPECT_TRUE(user["email_confirmed_at"].is_null());

    auto early = http_request("POST", url + "token?grant_type=password", backend.anon_headers(),
                              creds.dump());
    EXPECT_EQ(early.status, 400);
    EXPECT_EQ(body_json(early)["error_code"], "email_not_confirmed");
    EXPECT_EQ(body_json(early)["msg"], "Email not confirmed");
    json wrong = creds;
    wrong["password"] = "mauvais1";
    auto bad = http_request("POST", url + "token?grant_type=password", backend.anon_headers(),
                            wrong.dump());
    EXPECT_EQ(body_json(bad)["error_code"],
              "invalid_credentials");  // the password is checked first

    auto mails = outbox_mails(backend);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].find("To: <henri@example.fr>"), std::string::npos);
    EXPECT_NE(mails[0].find("Subject: =?UTF-8?B?"), std::string::npos);
    const std::string link = mail_link(mails[0]);
    const std::string token =
        link.substr(link.find("token=") + 6, link.find('&') - link.find("token=") - 6);
    const std::string log = backend.log();
    EXPECT_NE(log.find("mail: signup written to outbox/"), std::string::npos);
    EXPECT_EQ(log.find(token), std::string::npos);
    EXPECT_EQ(log.find("henri@example.fr"), std::string::npos);

    auto confirmed = http_request("GET", link);
    EXPECT_EQ(confirmed.status, 200);
    EXPECT_NE(confirmed.body.find("confirmée"), std::string::npos);
    EXPECT_EQ(http_request("GET", link).status, 403);
    auto signed_in = http_request("POST", url + "token?grant_type=password", backend.anon_headers(),
                                  creds.dump());
    ASSERT_EQ(signed_in.status, 200) << signed_in.body;
    EXPECT_EQ(body_json(signed_in)["user"]["user_metadata"]["full_name"], "Henri");

    // A confirmed address signing up again gets a look-alike user, not a refusal.
    auto repeat = http_request("POST", url + "signup", backend.anon_headers(), signup_body.dump());
    EXPECT_EQ(repeat.status, 200);
    EXPECT_NE(body_json(repeat)["id"], user["id"]);
    EXPECT_EQ(body_json(repeat)["identities"], json::array());
    EXPECT_EQ(outbox_mails(backend).size(), 1u);
}

TEST_F(BackendConfirmation, SignInsAndSignUpsAreRateLimitedPerAddress) {
    BackendOptions options;
    options.extra_args = {"--rate-limit", "3"};
    BackendProcess backend(options);
    const std::string url = backend.url() + "/auth/v1/";
    const json creds = {{"email", "ines@example.fr"}, {"password", "secret123"}};
    for (int i = 0; i < 3; ++i) {
        auto r = http_request("POST", url + "token?grant_type=password", backend.anon_headers(),
                              creds.dump());
        EXPECT_EQ(r.status, 400) << r.body;
    }
    for (const std::string path : {"token?grant_type=password", "signup"}) {
        auto limited = http_request("POST", url + path, backend.anon_headers(), creds.dump());
        EXPECT_EQ(limited.status, 429) << path;
        EXPECT_EQ(body_json(limited)["error_code"], "over_request_rate_limit");
        EXPECT_EQ(body_json(limited)["msg"], "Request rate limit reached");
    }
    // Refreshes have their own, five times larger, allowance.
    for (int i = 0; i < 16; ++i) {
        auto refresh = http_request("POST", url + "token?grant_type=refresh_token",
                                    backend.anon_headers(), R"({"refresh_token":"x"})");
        EXPECT_EQ(refresh.status, i < 15 ? 400 : 429) << i << ": " << refresh.body;
    }
}

}  // namespace
}  // namespace qcm::testing
