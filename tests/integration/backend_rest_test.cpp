#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>

#include "backend_helpers.h"

using nlohmann::json;

namespace qcm::testing {
namespace {

class BackendRest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        BackendOptions options;
        options.env["QCM_BACKEND_JWT_SECRET"] = test_jwt_secret;
        backend_ = new BackendProcess(options);
        alice_ = new TestUser(backend_->create_user("alice@example.fr", "secret123", "Alice"));
        bob_ = new TestUser(backend_->create_user("bob@example.fr", "secret456", "Bob"));
    }
    static void TearDownTestSuite() {
        delete alice_;
        delete bob_;
        delete backend_;
    }

    static std::string rest(const std::string& path) {
        return backend_->url() + "/rest/v1/" + path;
    }

    static HttpResponse get(const std::string& path, std::map<std::string, std::string> headers) {
        return http_request("GET", rest(path), headers);
    }
    static HttpResponse send(const std::string& method, const std::string& path,
                             std::map<std::string, std::string> headers, const json& body,
                             const std::string& prefer = "") {
        if (!prefer.empty())
            headers["Prefer"] = prefer;
        return http_request(method, rest(path), headers, body.dump());
    }
    static std::map<std::string, std::string> as(const TestUser& u) {
        return backend_->user_headers(u);
    }
    static std::map<std::string, std::string> anon() { return backend_->anon_headers(); }

    static BackendProcess* backend_;
    static TestUser* alice_;
    static TestUser* bob_;
};

BackendProcess* BackendRest::backend_ = nullptr;
TestUser* BackendRest::alice_ = nullptr;
TestUser* BackendRest::bob_ = nullptr;

json fixture_file(const std::string& category) {
    std::ifstream in(std::string(QCM_FIXTURES_DIR) + "/bank/" + category + ".json");
    return json::parse(in);
}

TEST_F(BackendRest, AnonKeyReadsOneCategoryInBankOrderWithTypedColumns) {
    auto r = get("qcm_questions?select=*&category=eq.metar", anon());
    ASSERT_EQ(r.status, 200) << r.body;
    const json rows = body_json(r);
    const json file = fixture_file("metar");
    ASSERT_EQ(rows.size(), file.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]["category"], "metar");
        EXPECT_EQ(rows[i]["question"], file[i]["question"]);
        EXPECT_EQ(rows[i]["answers"], file[i]["answers"]);  // a JSON array, not text
        EXPECT_EQ(rows[i]["explanation"], file[i]["explanation"]);
        EXPECT_TRUE(rows[i]["id"].is_number_integer());
    }
    EXPECT_LT(rows[0]["id"].get<int>(), rows[1]["id"].get<int>());

    auto desc = body_json(get("qcm_questions?select=*&category=eq.metar&order=id.desc", anon()));
    EXPECT_EQ(desc[0]["id"], rows[2]["id"]);

    // A null explanation comes back as JSON null.
    auto regl =
        body_json(get("qcm_questions?select=*&category=eq.reglementation-aerienne", anon()));
    ASSERT_EQ(regl.size(), 3u);
    EXPECT_TRUE(regl[2]["explanation"].is_null());

    EXPECT_EQ(body_json(get("qcm_questions?select=*&category=eq.inconnue", anon())), json::array());
    EXPECT_EQ(body_json(get("qcm_questions?select=*", anon())).size(), 39u);
}

TEST_F(BackendRest, FilterValueIsTakenLiterallyAfterPercentDecoding) {
    const std::string question = fixture_file("metar")[1]["question"];  // « CAVOK » ... ?
    auto encoded =
        get("qcm_questions?select=id,question&question=eq." + url_encode(question), anon());
    ASSERT_EQ(body_json(encoded).size(), 1u) << encoded.body;
    EXPECT_EQ(body_json(encoded)[0].size(), 2u);  // only the selected columns

    // '+' reads as a space; dots and commas after eq. are part of the value.
    std::string plus = url_encode(question);
    plus = std::regex_replace(plus, std::regex("%20"), "+");
    EXPECT_EQ(body_json(get("qcm_questions?select=*&question=eq." + plus, anon())).size(), 1u);
    EXPECT_EQ(body_json(get("qcm_questions?select=*&category=eq.metar,brouillard", anon())).size(),
              0u);
    auto both = get("qcm_questions?select=*&category=in.(metar,brouillard)", anon());
    EXPECT_EQ(body_json(both).size(), 6u);
}

TEST_F(BackendRest, BankIsReadOnlyForEveryone) {
    const json row = {{"category", "metar"}, {"question", "?"}, {"answers", json::array()}};
    struct Case {
        std::string method, path;
        bool user;
        long status;
    } cases[] = {{"POST", "qcm_questions", true, 403},
                 {"POST", "qcm_questions", false, 401},
                 {"PATCH", "qcm_questions?id=eq.1", true, 403},
                 {"PATCH", "qcm_questions?id=eq.1", false, 401},
                 {"POST", "qcm_questions?on_conflict=id", true, 403},
                 {"DELETE", "qcm_questions?id=eq.1", true, 403}};
    for (const auto& c : cases) {
        auto r = send(c.method, c.path, c.user ? as(*alice_) : anon(), row,
                      "resolution=merge-duplicates");
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << ": " << r.body;
        EXPECT_EQ(body_json(r)["code"], "42501");
        EXPECT_EQ(body_json(r)["message"], "permission denied for table qcm_questions");
    }
    EXPECT_EQ(body_json(get("qcm_questions?select=*&id=eq.1", anon()))[0]["question"],
              fixture_file("brises-foehn")[0]["question"]);  // first category in name order
}

TEST_F(BackendRest, UsersSeeAndChangeOnlyTheirOwnRows) {
    const json session = {{"user_id", alice_->id},
                          {"module", "Module 06 - Météorologie"},
                          {"score", 3},
                          {"total", 4},
                          {"percentage", 75.5},
                          {"time_spent", 42.25},
                          {"mistakes", "[]"}};
    auto inserted = send("POST", "qcm_sessions", as(*alice_), session, "return=representation");
    ASSERT_EQ(inserted.status, 201) << inserted.body;
    const json row = body_json(inserted)[0];
    EXPECT_EQ(row["percentage"], 75.5);
    EXPECT_EQ(row["mistakes"], "[]");
    EXPECT_TRUE(std::regex_match(row["created_at"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}\+00:00)")))
        << row["created_at"];
    const std::string id = std::to_string(row["id"].get<int>());

    EXPECT_EQ(body_json(get("qcm_sessions?select=*&user_id=eq." + alice_->id, as(*alice_))).size(),
              1u);
    EXPECT_EQ(body_json(get("qcm_sessions?select=*&user_id=eq." + alice_->id, as(*bob_))),
              json::array());
    EXPECT_EQ(body_json(get("qcm_sessions?select=*", as(*bob_))), json::array());
    // The anon key alone has no right on per-user tables at all.
    for (const auto& [method, body] : std::vector<std::pair<std::string, json>>{
             {"GET", nullptr}, {"POST", session}, {"PATCH", {{"score", 0}}}}) {
        auto r = send(method, "qcm_sessions?id=eq." + id, anon(), body);
        EXPECT_EQ(r.status, 401) << method << ": " << r.body;
        EXPECT_EQ(body_json(r)["message"], "permission denied for table qcm_sessions") << method;
    }

    // Bob's update of Alice's row touches nothing and is no error.
    auto hidden = send("PATCH", "qcm_sessions?id=eq." + id, as(*bob_), {{"score", 0}});
    EXPECT_EQ(hidden.status, 204);
    EXPECT_EQ(body_json(get("qcm_sessions?select=score&id=eq." + id, as(*alice_)))[0]["score"], 3);

    // Rows given to another user, or moved to one, are refused by the policy.
    struct Case {
        std::string method, path;
        std::map<std::string, std::string> headers;
        json body;
        long status;
    } refused[] = {
        {"POST", "qcm_sessions", as(*alice_), {{"user_id", bob_->id}, {"module", "m"}}, 403},
        {"POST", "qcm_sessions", as(*alice_), {{"module", "m"}}, 403},
        {"PATCH", "qcm_sessions?id=eq." + id, as(*alice_), {{"user_id", bob_->id}}, 403},
        {"POST", "qcm_badges", as(*bob_),
         json::array({{{"user_id", bob_->id}, {"badge_name", "a"}},
                      {{"user_id", alice_->id}, {"badge_name", "b"}}}),
         403},
    };
    for (const auto& c : refused) {
        auto r = send(c.method, c.path, c.headers, c.body);
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.body.dump() << ": " << r.body;
        const std::string table = c.path.substr(0, c.path.find('?'));
        EXPECT_EQ(body_json(r)["code"], "42501");
        EXPECT_EQ(body_json(r)["message"],
                  "new row violates row-level security policy for table \"" + table + "\"");
    }
    // The refused multi-row insert left nothing behind.
    EXPECT_EQ(body_json(get("qcm_badges?select=*", as(*bob_))), json::array());
    EXPECT_EQ(body_json(get("qcm_sessions?select=user_id&id=eq." + id, as(*alice_)))[0]["user_id"],
              alice_->id);

    auto updated = send("PATCH", "qcm_sessions?id=eq." + id, as(*alice_), {{"score", 4}},
                        "return=representation");
    ASSERT_EQ(updated.status, 200) << updated.body;
    EXPECT_EQ(body_json(updated)[0]["score"], 4);
    auto minimal = send("POST", "qcm_bookmarks", as(*alice_),
                        {{"user_id", alice_->id}, {"module", "m"}, {"question_index", 2}});
    EXPECT_EQ(minimal.status, 201);
    EXPECT_EQ(minimal.body, "");
}

// The progress reset: a user deletes their own sessions and module rows, never another user's,
// never without a filter (as a hosted project's pg_safeupdate), and nothing else.
TEST_F(BackendRest, UsersDeleteOnlyTheirOwnSessionsAndModuleRows) {
    const TestUser carol = backend_->create_user("carol@example.fr", "secret789", "Carol");
    const TestUser dave = backend_->create_user("dave@example.fr", "secret000", "Dave");
    for (const TestUser* user : {&carol, &dave}) {
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(send("POST", "qcm_sessions", as(*user),
                           {{"user_id", user->id}, {"module", "m"}, {"score", i}})
                          .status,
                      201);
        }
        ASSERT_EQ(send("POST", "qcm_module_stats", as(*user),
                       {{"user_id", user->id}, {"module", "m"}, {"attempts", 2}})
                      .status,
                  201);
        ASSERT_EQ(send("POST", "qcm_bookmarks", as(*user),
                       {{"user_id", user->id}, {"module", "m"}, {"question_index", 1}})
                      .status,
                  201);
    }
    const auto rows = [&](const std::string& table, const TestUser& user) {
        return body_json(get(table + "?select=*", as(user))).size();
    };

    struct Refusal {
        std::string path;
        std::map<std::string, std::string> headers;
        long status;
        std::string code, message;
    } refused[] = {
        {"qcm_sessions?user_id=eq." + carol.id, anon(), 401, "42501",
         "permission denied for table qcm_sessions"},
        {"qcm_bookmarks?user_id=eq." + carol.id, as(carol), 403, "42501",
         "permission denied for table qcm_bookmarks"},
        {"qcm_user_stats?user_id=eq." + carol.id, as(carol), 403, "42501",
         "permission denied for table qcm_user_stats"},
        {"qcm_sessions", as(carol), 400, "21000", "DELETE requires a WHERE clause"},
    };
    for (const auto& r : refused) {
        auto answer = send("DELETE", r.path, r.headers, nullptr);
        EXPECT_EQ(answer.status, r.status) << r.path << ": " << answer.body;
        EXPECT_EQ(body_json(answer)["code"], r.code) << r.path;
        EXPECT_EQ(body_json(answer)["message"], r.message) << r.path;
    }
    EXPECT_EQ(rows("qcm_sessions", carol), 2u);

    // Carol's delete aimed at Dave's rows touches nothing and is no error.
    auto hidden = send("DELETE", "qcm_sessions?user_id=eq." + dave.id, as(carol), nullptr);
    EXPECT_EQ(hidden.status, 204) << hidden.body;
    EXPECT_EQ(rows("qcm_sessions", dave), 2u);

    auto deleted = send("DELETE", "qcm_sessions?user_id=eq." + carol.id, as(carol), nullptr,
                        "return=representation");
    ASSERT_EQ(deleted.status, 200) << deleted.body;
    EXPECT_EQ(body_json(deleted).size(), 2u);
    EXPECT_EQ(body_json(deleted)[0]["user_id"], carol.id);
    EXPECT_EQ(send("DELETE", "qcm_module_stats?user_id=eq." + carol.id, as(carol), nullptr).status,
              204);
    EXPECT_EQ(rows("qcm_sessions", carol), 0u);
    EXPECT_EQ(rows("qcm_module_stats", carol), 0u);
    EXPECT_EQ(rows("qcm_bookmarks", carol), 1u);
    EXPECT_EQ(rows("qcm_sessions", dave), 2u);
    EXPECT_EQ(rows("qcm_module_stats", dave), 1u);
}

TEST_F(BackendRest, UpsertOnUserIdInsertsThenMerges) {
    const std::string path = "qcm_user_stats?on_conflict=user_id";
    const std::string prefer = "resolution=merge-duplicates,return=representation";
    json row = {{"user_id", bob_->id},
                {"total_questions", 10},
                {"total_correct", 7},
                {"streak_days", 1},
                {"last_session", nullptr}};
    auto first = send("POST", path, as(*bob_), row, prefer);
    ASSERT_EQ(first.status, 201) << first.body;
    row["total_questions"] = 20;
    row["last_session"] = "2026-12-20T19:20:01.123456";
    auto second = send("POST", path, as(*bob_), row, prefer);
    ASSERT_EQ(second.status, 200) << second.body;
    EXPECT_EQ(body_json(second)[0]["id"], body_json(first)[0]["id"]);
    EXPECT_EQ(body_json(second)[0]["created_at"], body_json(first)[0]["created_at"]);

    auto rows = body_json(get("qcm_user_stats?select=*&user_id=eq." + bob_->id, as(*bob_)));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["total_questions"], 20);
    EXPECT_EQ(rows[0]["total_correct"], 7);
    EXPECT_EQ(rows[0]["last_session"], "2026-12-20T19:20:01.123456");

    // Without the merge preference the second row of a user is a unique violation.
    auto dup = send("POST", "qcm_user_stats", as(*bob_), row);
    EXPECT_EQ(dup.status, 409);
    EXPECT_EQ(body_json(dup)["code"], "23505");
    // Merging into another user's row by its id is refused.
    json steal = {
        {"id", body_json(first)[0]["id"]}, {"user_id", alice_->id}, {"total_questions", 0}};
    auto stolen = send("POST", "qcm_user_stats?on_conflict=id", as(*alice_), steal, prefer);
    EXPECT_EQ(stolen.status, 403) << stolen.body;
    EXPECT_EQ(body_json(stolen)["code"], "42501");
    auto no_key = send("POST", "qcm_user_stats?on_conflict=streak_days", as(*bob_), row, prefer);
    EXPECT_EQ(no_key.status, 400);
    EXPECT_EQ(body_json(no_key)["code"], "42P10");
}

TEST_F(BackendRest, ExamAttemptsAreReadAndInsertedNeverChanged) {
    const json attempt = {
        {"user_id", alice_->id},
        {"client_id", "66666666-6666-4666-8666-666666666666"},
        {"exam", "cats"},
        {"started_at", "2026-12-22T10:00:00+01:00"},
        {"duration_s", 1834.5},
        {"score", 31},
        {"total", 40},
        {"pass_mark", 30},
        {"passed", true},
        {"modules",
         json::array({{{"module", "Module 06 - Météorologie"}, {"right", 4}, {"asked", 5}}})},
        {"questions",
         json::array({{{"id", "meteorologie-042"}, {"chosen", nullptr}, {"correct", 3}}})}};
    auto inserted =
        send("POST", "qcm_exam_attempts", as(*alice_), attempt, "return=representation");
    ASSERT_EQ(inserted.status, 201) << inserted.body;
    const json row = body_json(inserted)[0];
    EXPECT_EQ(row["passed"], true);
    EXPECT_TRUE(std::regex_match(row["started_at"].get<std::string>(),
                                 std::regex(R"(2026-12-22T09:00:00(\.0+)?\+00:00)")))
        << row["started_at"];
    EXPECT_EQ(row["modules"], attempt["modules"]);  // JSON, not text
    EXPECT_EQ(row["questions"][0]["chosen"], nullptr);
    const std::string id = std::to_string(row["id"].get<int>());

    EXPECT_EQ(body_json(get("qcm_exam_attempts?select=*&passed=eq.true", as(*alice_))).size(), 1u);
    EXPECT_EQ(body_json(get("qcm_exam_attempts?select=*", as(*bob_))), json::array());
    json not_boolean = attempt;
    not_boolean["client_id"] = "77777777-7777-4777-8777-777777777777";
    not_boolean["passed"] = "peut-être";
    const std::map<std::string, std::string> anon_key = anon();
    const std::map<std::string, std::string> alice = as(*alice_);
    struct Case {
        const char* what;
        std::string method, path;
        const std::map<std::string, std::string>& headers;
        json body;
        std::string prefer;
        long status;
        const char* code;
    } refused[] = {
        {"sent again", "POST", "qcm_exam_attempts", alice, attempt, "", 409, "23505"},
        {"changed",
         "PATCH",
         "qcm_exam_attempts?id=eq." + id,
         alice,
         {{"score", 40}},
         "",
         403,
         "42501"},
        {"merged", "POST", "qcm_exam_attempts?on_conflict=user_id,client_id", alice, attempt,
         "resolution=merge-duplicates", 403, "42501"},
        {"for another", "POST", "qcm_exam_attempts", as(*bob_), attempt, "", 403, "42501"},
        {"anon read", "GET", "qcm_exam_attempts?select=*", anon_key, nullptr, "", 401, "42501"},
        {"not a boolean", "POST", "qcm_exam_attempts", alice, not_boolean, "", 400, "22P02"},
    };
    for (const auto& c : refused) {
        auto r = send(c.method, c.path, c.headers, c.body, c.prefer);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        EXPECT_EQ(body_json(r)["code"], c.code) << c.what;
    }
    auto patched = send("PATCH", "qcm_exam_attempts?id=eq." + id, alice, {{"score", 40}});
    EXPECT_EQ(body_json(patched)["message"], "permission denied for table qcm_exam_attempts");
    EXPECT_EQ(body_json(get("qcm_exam_attempts?select=score", alice))[0]["score"], 31);
}

TEST_F(BackendRest, OrderFollowsCreatedAtAndNullsPlacement) {
    for (int score : {1, 2, 3}) {
        auto r = send("POST", "qcm_sessions", as(*bob_),
                      {{"user_id", bob_->id}, {"module", "ordre"}, {"score", score}});
        ASSERT_EQ(r.status, 201) << r.body;
    }
    auto desc =
        body_json(get("qcm_sessions?select=*&module=eq.ordre&order=created_at.desc", as(*bob_)));
    ASSERT_EQ(desc.size(), 3u);
    EXPECT_EQ(desc[0]["score"], 3);
    EXPECT_EQ(desc[2]["score"], 1);
    EXPECT_EQ(desc[0]["mistakes"], "[]");  // the column's default

    // The third question of this category has no explanation.
    const std::string bank = "qcm_questions?select=*&category=eq.reglementation-aerienne&order=";
    EXPECT_TRUE(body_json(get(bank + "explanation.asc", anon()))[2]["explanation"].is_null());
    EXPECT_TRUE(body_json(get(bank + "explanation.desc", anon()))[0]["explanation"].is_null());
    EXPECT_TRUE(
        body_json(get(bank + "explanation.asc.nullsfirst", anon()))[0]["explanation"].is_null());
    EXPECT_TRUE(
        body_json(get(bank + "explanation.desc.nullslast", anon()))[2]["explanation"].is_null());
}

TEST_F(BackendRest, MistakesGetPostgrestErrorsNeverA500) {
    struct Case {
        std::string method, path;
        std::string body;
        long status;
        std::string code;
    } cases[] = {
        {"GET", "nope?select=*", "", 404, "PGRST205"},
        {"GET", "qcm_questions?select=*&colour=eq.red", "", 400, "42703"},
        {"GET", "qcm_questions?select=colour", "", 400, "42703"},
        {"GET", "qcm_questions?select=*&order=colour.desc", "", 400, "42703"},
        {"GET", "qcm_questions?select=*&order=id.sideways", "", 400, "PGRST100"},
        {"GET", "qcm_questions?select=*&category=metar", "", 400, "PGRST100"},
        {"GET", "qcm_questions?select=*&category=like.metar", "", 400, "PGRST100"},
        {"GET", "qcm_questions?select=*&id=eq.abc", "", 400, "22P02"},
        {"GET", "qcm_sessions?select=*&user_id=eq.not-a-uuid", "", 400, "22P02"},
        {"POST", "qcm_sessions", "{\"user_id\":", 400, "PGRST102"},
        {"POST", "qcm_sessions", "", 400, "PGRST102"},
        {"POST", "qcm_sessions",
         "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
         "]]]]]]]]]]",
         400, "PGRST102"},
        {"POST", "qcm_sessions", "{\"colour\":1}", 400, "PGRST204"},
        {"POST", "qcm_sessions", "{\"score\":\"beaucoup\"}", 400, "22P02"},
        {"POST", "qcm_sessions", "{\"score\":1.5}", 400, "22P02"},
        {"POST", "qcm_sessions", "{\"score\":99999999999}", 400, "22003"},
        {"POST", "qcm_sessions", "{\"percentage\":\"x\"}", 400, "22P02"},
        {"PATCH", "qcm_sessions?id=eq.1", "[1,2]", 400, "PGRST102"},
    };
    for (const auto& c : cases) {
        auto r = http_request(c.method, rest(c.path), as(*alice_), c.body);
        EXPECT_EQ(r.status, c.status)
            << c.method << " " << c.path << " " << c.body << ": " << r.body;
        EXPECT_EQ(body_json(r)["code"], c.code) << c.path << ": " << r.body;
        EXPECT_TRUE(body_json(r)["message"].is_string());
    }
    // A row missing a required column.
    auto missing = send("POST", "qcm_sessions", as(*alice_), {{"user_id", alice_->id}});
    EXPECT_EQ(missing.status, 400) << missing.body;
    EXPECT_EQ(body_json(missing)["code"], "23502");
}

// A null into the identity key is PostgreSQL's not-null violation (the tables' row-level
// security keeps the failing row out of the details), on every table a user writes.
TEST_F(BackendRest, NullIdInAnUpdateIsANotNullViolation) {
    const std::vector<std::pair<std::string, json>> tables = {
        {"qcm_user_stats", json::object()},
        {"qcm_sessions", {{"module", "Module 01"}}},
        {"qcm_module_stats", {{"module", "Module 02"}}},
        {"qcm_bookmarks", {{"module", "Module 01"}, {"question_index", 3}}},
        {"qcm_notes", {{"module", "Module 01"}, {"question_index", 3}, {"note", "revoir"}}},
        {"qcm_badges", {{"badge_name", "Premier pas"}}},
    };
    const TestUser nadia = backend_->create_user("nadia@example.fr");
    for (auto [table, row] : tables) {
        row["user_id"] = nadia.id;
        auto inserted = send("POST", table, as(nadia), row, "return=representation");
        ASSERT_EQ(inserted.status, 201) << table << ": " << inserted.body;
        const std::string id = std::to_string(body_json(inserted)[0]["id"].get<long>());
        auto r = send("PATCH", table + "?id=eq." + id, as(nadia), {{"id", nullptr}});
        EXPECT_EQ(r.status, 400) << table << ": " << r.body;
        EXPECT_EQ(body_json(r), json({{"code", "23502"},
                                      {"details", nullptr},
                                      {"hint", nullptr},
                                      {"message", "null value in column \"id\" of relation \"" +
                                                      table + "\" violates not-null constraint"}}))
            << table;
        EXPECT_EQ(body_json(get(table + "?select=id&id=eq." + id, as(nadia))),
                  json::parse("[{\"id\":" + id + "}]"))
            << table << ": the row stays";
        // As in PostgreSQL, no row written, nothing violated.
        EXPECT_EQ(send("PATCH", table + "?id=eq.0", as(nadia), {{"id", nullptr}}).status, 204)
            << table;
    }
}

TEST_F(BackendRest, ApiKeyIsRequiredAndChecked) {
    auto none = http_request("GET", rest("qcm_questions?select=*"));
    EXPECT_EQ(none.status, 401);
    EXPECT_EQ(body_json(none)["message"], "No API key found in request");
    auto wrong = http_request("GET", rest("qcm_questions?select=*"), {{"apikey", "nope"}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(body_json(wrong)["message"], "Invalid API key");
    auto plain = http_request("GET", rest("qcm_questions?select=*&category=eq.metar"),
                              {{"apikey", backend_->anon_key()}});
    EXPECT_EQ(plain.status, 200);  // no Authorization: the anon role
}

TEST_F(BackendRest, BadTokensAreRefusedWith401) {
    const long now = static_cast<long>(std::time(nullptr));
    const json claims = {{"sub", alice_->id},
                         {"role", "authenticated"},
                         {"aud", "authenticated"},
                         {"exp", now + 600},
                         {"iat", now}};
    json expired = claims;
    expired["exp"] = now - 10;
    const json hs256 = {{"alg", "HS256"}, {"typ", "JWT"}};
    const std::string good = forge_token(hs256, claims, test_jwt_secret);
    std::string flipped = good;
    flipped[flipped.size() - 5] = flipped[flipped.size() - 5] == 'A' ? 'B' : 'A';
    const std::string unsigned_token =
        base64url(R"({"alg":"none","typ":"JWT"})") + "." + base64url(claims.dump()) + ".";
    struct Case {
        std::string name, token, code;
    } cases[] = {
        {"alg none", unsigned_token, "PGRST301"},
        {"alg none signed", forge_token({{"alg", "none"}}, claims, test_jwt_secret), "PGRST301"},
        {"HS512", forge_token({{"alg", "HS512"}, {"typ", "JWT"}}, claims, test_jwt_secret, "HS512"),
         "PGRST301"},
        {"flipped signature", flipped, "PGRST301"},
        {"expired", forge_token(hs256, expired, test_jwt_secret), "PGRST303"},
        {"other secret", forge_token(hs256, claims, "another-secret-of-the-same-length-0000"),
         "PGRST301"},
        {"malformed", "not.a.jwt", "PGRST301"},
        {"two parts", "abc.def", "PGRST301"},
        {"huge", std::string(6000, 'a') + "." + std::string(10, 'b') + ".c", "PGRST301"},
    };
    // The control: the same claims, well signed, pass.
    auto ok = http_request("GET", rest("qcm_sessions?select=*"),
                           {{"apikey", backend_->anon_key()}, {"Authorization", "Bearer " + good}});
    ASSERT_EQ(ok.status, 200) << ok.body;
    for (const auto& c : cases) {
        std::map<std::string, std::string> h = {{"apikey", backend_->anon_key()},
                                                {"Authorization", "Bearer " + c.token}};
        auto r = http_request("GET", rest("qcm_sessions?select=*"), h);
        EXPECT_EQ(r.status, 401) << c.name << ": " << r.body;
        EXPECT_EQ(body_json(r)["code"], c.code) << c.name;
        auto user = http_request("GET", backend_->url() + "/auth/v1/user", h);
        EXPECT_EQ(user.status, 403) << c.name << ": " << user.body;
        EXPECT_EQ(body_json(user)["error_code"], "bad_jwt") << c.name;
    }
}

}  // namespace
}  // namespace qcm::testing
