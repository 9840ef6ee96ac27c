// /rest/v1/rpc/qcm_record_progress on qcm-backend: the same answers as the function of the
// hosted schema (supabase/migrations), checked with plain HTTP requests.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "backend_helpers.h"

using nlohmann::json;

namespace qcm::testing {
namespace {

const std::string kMeteo = "Module 06 - Météorologie";
const std::string kRules = "Module 01 - Réglementation aérienne";

class BackendRpc : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { backend_ = new BackendProcess(); }
    static void TearDownTestSuite() { delete backend_; }

    static HttpResponse call(const std::map<std::string, std::string>& headers, const json& args,
                             const std::string& function = "qcm_record_progress",
                             const std::string& method = "POST") {
        return http_request(method, backend_->url() + "/rest/v1/rpc/" + function, headers,
                            args.dump());
    }
    static json record(const TestUser& user, const std::vector<json>& sessions) {
        const HttpResponse r =
            call(backend_->user_headers(user), {{"payload", {{"sessions", sessions}}}});
        EXPECT_EQ(r.status, 200) << r.body;
        return body_json(r);
    }
    static json rows_of(const TestUser& user, const std::string& table,
                        const std::string& query = "") {
        const HttpResponse r =
            http_request("GET", backend_->url() + "/rest/v1/" + table + "?select=*" + query,
                         backend_->user_headers(user));
        EXPECT_EQ(r.status, 200) << r.body;
        return body_json(r);
    }

    static BackendProcess* backend_;
};

BackendProcess* BackendRpc::backend_ = nullptr;

json session(const std::string& client_id, const std::string& module, int score, int total,
             double time_spent, json recorded_at = nullptr) {
    return {{"client_id", client_id},
            {"module", module},
            {"score", score},
            {"total", total},
            {"percentage", total == 0 ? 0.0 : static_cast<double>(score) / total * 100},
            {"time_spent", time_spent},
            {"mistakes", R"([{"module": "M\u00e9t\u00e9o"}])"},
            {"recorded_at", recorded_at}};
}

json merged(json a, const json& b) {
    a.update(b);
    return a;
}

std::string client_id(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}

json review(const std::string& client_id, const std::string& question_id,
            const std::string& grade = "good") {
    return {{"client_id", client_id},
            {"question_id", question_id},
            {"reviewed_at", "2026-12-23T09:00:00.250Z"},
            {"grade", grade}};
}

TEST_F(BackendRpc, RecordsEachNewSessionOnceWithItsFigures) {
    const TestUser user = backend_->create_user("rpc-figures@example.fr");
    const TestUser other = backend_->create_user("rpc-other@example.fr");
    const json first =
        record(user, {session(client_id(1), kMeteo, 7, 10, 300.5, "2026-12-22T09:00"),
                      session(client_id(2), kMeteo, 5, 10, 100, "2026-12-22T09:10"),
                      // the row is the caller's whatever it says
                      merged(session(client_id(3), kRules, 0, 0, 12), {{"user_id", other.id}})});
    ASSERT_EQ(first["sessions"].size(), 3u);
    EXPECT_EQ(first["sessions"][1]["client_id"], client_id(2));
    EXPECT_EQ(first["sessions"][2]["user_id"], user.id);
    EXPECT_EQ(first["sessions"][0]["mistakes"], R"([{"module": "M\u00e9t\u00e9o"}])");
    // The rows come back as a select gives them, newest first by created_at.
    const json stored = rows_of(user, "qcm_sessions", "&order=created_at.desc");
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], first["sessions"][2]);
    EXPECT_EQ(stored[2], first["sessions"][0]);

    const json totals = first["user_stats"];
    EXPECT_EQ(totals, rows_of(user, "qcm_user_stats").at(0));
    EXPECT_EQ(totals["total_questions"], 20);
    EXPECT_EQ(totals["total_correct"], 12);
    EXPECT_EQ(totals["last_session"], "2026-12-22T09:10");
    EXPECT_EQ(first["module_stats"], rows_of(user, "qcm_module_stats"));
    ASSERT_EQ(first["module_stats"].size(), 2u);
    const json meteo = first["module_stats"][0];
    EXPECT_EQ(meteo["module"], kMeteo);
    EXPECT_EQ(meteo["attempts"], 2);
    EXPECT_EQ(meteo["total_questions"], 20);
    EXPECT_DOUBLE_EQ(meteo["best_score"].get<double>(), 70.0);
    EXPECT_DOUBLE_EQ(meteo["avg_time"].get<double>(), 200.25);
    EXPECT_DOUBLE_EQ(first["module_stats"][1]["best_score"].get<double>(), 0.0);

    // Sent again, as after an answer lost on the way: nothing changes.
    const json again = record(user, {session(client_id(2), kMeteo, 5, 10, 100),
                                     session(client_id(4), kMeteo, 10, 10, 20)});
    ASSERT_EQ(again["sessions"].size(), 1u);
    EXPECT_EQ(again["sessions"][0]["client_id"], client_id(4));
    EXPECT_EQ(again["user_stats"]["total_questions"], 30);
    EXPECT_EQ(again["module_stats"][0]["attempts"], 3);
    EXPECT_DOUBLE_EQ(again["module_stats"][0]["best_score"].get<double>(), 100.0);
    EXPECT_TRUE(rows_of(other, "qcm_sessions").empty());
    EXPECT_TRUE(rows_of(other, "qcm_user_stats").empty());

    const json empty = record(user, {});
    EXPECT_EQ(empty["sessions"], json::array());
    EXPECT_EQ(empty["user_stats"], again["user_stats"]);
}

TEST_F(BackendRpc, RefusesWhatTheHostedFunctionRefusesAndWritesNothing) {
    const TestUser user = backend_->create_user("rpc-refused@example.fr");
    record(user, {session(client_id(1), kMeteo, 1, 2, 3)});
    const json before = rows_of(user, "qcm_user_stats");
    struct Case {
        const char* what;
        json args;
        long status;
        const char* code;
        std::string message;
    };
    const json good = session(client_id(2), kMeteo, 1, 2, 3);
    const auto with = [&](const json& changes) { return merged(good, changes); };
    const auto payload = [](json value) { return json{{"payload", value}}; };
    const auto sessions = [&](const std::vector<json>& list) {
        return payload({{"sessions", list}});
    };
    const Case cases[] = {
        {"unknown key", payload({{"sessions", json::array()}, {"badges", json::array()}}), 400,
         "22023", "unknown key in payload: badges"},
        {"reviews not a list", payload({{"reviews", json::object()}}), 400, "22023",
         "payload.reviews must be a JSON array"},
        {"a review without its grade", payload({{"reviews", {review(client_id(9), "q-1", "")}}}),
         400, "23514",
         "new row for relation \"qcm_reviews\" violates check constraint "
         "\"qcm_reviews_grade_check\""},
        {"a review grade in numbers",
         payload({{"reviews", {merged(review(client_id(9), "q-1"), {{"grade", 3}})}}}), 400,
         "22023", "reviews[0]: grade must be a text"},
        {"a review of no question", payload({{"reviews", {review(client_id(9), "")}}}), 400,
         "23514",
         "new row for relation \"qcm_reviews\" violates check constraint "
         "\"qcm_reviews_question_id_check\""},
        {"a review at no time",
         payload({{"sessions", {good}},
                  {"reviews", {merged(review(client_id(9), "q-1"), {{"reviewed_at", "hier"}})}}}),
         400, "22007", "invalid input syntax for type timestamp with time zone: \"hier\""},
        {"payload not an object", payload(json::array()), 400, "22023",
         "payload must be a JSON object"},
        {"sessions not a list", payload({{"sessions", 3}}), 400, "22023",
         "payload.sessions must be a JSON array"},
        {"a session not an object", sessions({good, 3}), 400, "22023",
         "sessions[1]: must be a JSON object"},
        {"no client id", sessions({good, with({{"client_id", nullptr}})}), 400, "22023",
         "sessions[1]: client_id must be a text"},
        {"no module", sessions({with({{"module", 4}})}), 400, "22023",
         "sessions[0]: module must be a text"},
        {"a score in words", sessions({good, with({{"score", "neuf"}})}), 400, "22023",
         "sessions[1]: score must be a number"},
        {"a fractional score", sessions({with({{"total", 7.5}})}), 400, "22P02",
         "invalid input syntax for type integer: \"7.5\""},
        {"a score beyond the column", sessions({with({{"score", 1LL << 40}})}), 400, "22003",
         "value \"1099511627776\" is out of range for type integer"},
        {"a bad client id", sessions({with({{"client_id", "pas-un-uuid"}})}), 400, "22P02",
         "invalid input syntax for type uuid: \"pas-un-uuid\""},
        {"another parameter name", json{{"sessions", json::array()}}, 404, "PGRST202",
         "Could not find the function public.qcm_record_progress(sessions) in the schema cache"},
        {"no parameter", json::object(), 404, "PGRST202",
         "Could not find the function public.qcm_record_progress without parameters in the "
         "schema cache"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpResponse r = call(backend_->user_headers(user), c.args);
        EXPECT_EQ(r.status, c.status) << r.body;
        const json error = body_json(r);
        EXPECT_EQ(error["code"], c.code);
        EXPECT_EQ(error["message"], c.message);
        EXPECT_EQ(rows_of(user, "qcm_user_stats"), before);
    }
    EXPECT_EQ(rows_of(user, "qcm_sessions").size(), 1u);
    EXPECT_TRUE(rows_of(user, "qcm_reviews").empty());

    const json args = sessions({good});
    const HttpResponse unknown = call(backend_->user_headers(user), args, "qcm_absent");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(body_json(unknown)["code"], "PGRST202");
    const HttpResponse anon = call(backend_->anon_headers(), args);
    EXPECT_EQ(anon.status, 401);
    EXPECT_EQ(body_json(anon)["message"], "permission denied for function qcm_record_progress");
    EXPECT_EQ(call(backend_->user_headers(user), args, "qcm_record_progress", "GET").status, 405);
    EXPECT_EQ(rows_of(user, "qcm_sessions").size(), 1u);
}

// Reviews go in with the sessions of the same call, or alone; one the user has already (by
// client id, whatever its case) is left as it is, and the answer counts the new ones.
TEST_F(BackendRpc, RecordsReviewsOnceBesideTheSessions) {
    const TestUser user = backend_->create_user("rpc-reviews@example.fr");
    const TestUser other = backend_->create_user("rpc-reviews-other@example.fr");
    const auto call_with = [&](const TestUser& who, const json& payload) {
        const HttpResponse r = call(backend_->user_headers(who), {{"payload", payload}});
        EXPECT_EQ(r.status, 200) << r.body;
        return body_json(r);
    };
    const json first = call_with(
        user, {{"sessions", {session(client_id(1), kMeteo, 1, 2, 3)}},
               {"reviews",
                {review(client_id(11), "meteorologie-042", "again"),
                 merged(review(client_id(12), "meteorologie-042"),
                        {{"user_id", other.id}, {"reviewed_at", "2026-12-23 10:00+01"}})}}});
    EXPECT_EQ(first["reviews_added"], 2);
    EXPECT_EQ(first["sessions"].size(), 1u);

    const json upper = review(client_id(11), "meteorologie-042", "good");
    std::string shouted = upper["client_id"];
    for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const json again = call_with(
        user,
        {{"reviews",
          {merged(upper, {{"client_id", shouted}}), review(client_id(13), "navigation-007")}}});
    EXPECT_EQ(again["reviews_added"], 1);
    EXPECT_TRUE(again["sessions"].empty());
    EXPECT_EQ(again["user_stats"]["total_questions"], 2);  // a call of reviews alone adds nothing

    const json rows = rows_of(user, "qcm_reviews", "&order=id.asc");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["grade"], "again");  // the first one kept as it was
    EXPECT_EQ(rows[0]["reviewed_at"], "2026-12-23T09:00:00.250000+00:00");
    EXPECT_EQ(rows[1]["user_id"], user.id);
    EXPECT_EQ(rows[1]["reviewed_at"], "2026-12-23T09:00:00.000000+00:00");
    EXPECT_TRUE(rows_of(other, "qcm_reviews").empty());
}

// Programs on one account calling at once, each sending sessions of its own and sessions that
// all of them send: every session and every figure counted once.
TEST_F(BackendRpc, ConcurrentCallersCountEveryFigureOnce) {
    const TestUser user = backend_->create_user("rpc-concurrent@example.fr");
    constexpr int kPrograms = 4;
    constexpr int kCalls = 40;
    const std::string modules[] = {kMeteo, kRules, "Module 07 - Navigation"};
    std::vector<std::thread> programs;
    std::vector<int> failures(kPrograms, 0);
    for (int p = 0; p < kPrograms; ++p) {
        programs.emplace_back([&, p] {
            for (int i = 0; i < kCalls; ++i) {
                const json own = session(client_id(100000 * (p + 1) + i), modules[i % 3], 1, 2, 1);
                const json shared = session(client_id(i), modules[(i + p) % 3], 2, 2, 1);
                const json list = p % 2 ? json{own, shared} : json{shared, own};
                const HttpResponse r =
                    call(backend_->user_headers(user), {{"payload", {{"sessions", list}}}});
                failures[p] += r.status != 200;
            }
        });
    }
    for (auto& program : programs) program.join();
    EXPECT_EQ(failures, std::vector<int>(kPrograms, 0));

    const int sessions = kPrograms * kCalls + kCalls;
    EXPECT_EQ(rows_of(user, "qcm_sessions").size(), static_cast<std::size_t>(sessions));
    const json totals = rows_of(user, "qcm_user_stats").at(0);
    EXPECT_EQ(totals["total_questions"], 2 * sessions);
    EXPECT_EQ(totals["total_correct"], kPrograms * kCalls + 2 * kCalls);
    int attempts = 0;
    for (const json& row : rows_of(user, "qcm_module_stats")) {
        attempts += row["attempts"].get<int>();
        EXPECT_DOUBLE_EQ(row["avg_time"].get<double>(), 1.0);
    }
    EXPECT_EQ(attempts, sessions);
}

}  // namespace
}  // namespace qcm::testing
