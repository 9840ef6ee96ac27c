#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "backend_helpers.h"

using nlohmann::json;

namespace qcm::testing {
namespace {

std::string questions_url(const BackendProcess& b) {
    return b.url() + "/rest/v1/qcm_questions?select=*&category=eq.metar";
}

TEST(BackendServer, BoundsBodiesAndRefusesForeignHosts) {
    BackendProcess backend;
    const TestUser u = backend.create_user("jules@example.fr");
    auto big =
        http_request("POST", backend.url() + "/rest/v1/qcm_sessions", backend.user_headers(u),
                     "\"" + std::string(2 * 1024 * 1024, 'a') + "\"");
    EXPECT_EQ(big.status, 413);

    auto headers = backend.anon_headers();
    for (const std::string host : {"evil.example", "127.0.0.1.evil.example", "localhost.evil:80"}) {
        headers["Host"] = host;
        auto r = http_request("GET", questions_url(backend), headers);
        EXPECT_EQ(r.status, 403) << host;
    }
    for (const std::string& host : {"localhost:" + std::to_string(backend.port()),
                                    "127.0.0.1:" + std::to_string(backend.port())}) {
        headers["Host"] = host;
        EXPECT_EQ(http_request("GET", questions_url(backend), headers).status, 200) << host;
    }
}

TEST(BackendServer, LogHasOneLinePerRequestAndNoSecret) {
    BackendProcess backend;
    const TestUser u = backend.create_user("karine@example.fr", "motdepasse-secret");
    auto refreshed =
        http_request("POST", backend.url() + "/auth/v1/token?grant_type=refresh_token",
                     backend.anon_headers(), json({{"refresh_token", u.refresh_token}}).dump());
    ASSERT_EQ(refreshed.status, 200);
    http_request("GET", backend.url() + "/rest/v1/qcm_sessions?select=*&user_id=eq." + u.id,
                 backend.user_headers(u));
    http_request("GET", backend.url() + "/rest/v1/qcm_questions?apikey=" + backend.anon_key() +
                            "&select=*&category=eq.metar");
    http_request("POST", backend.url() + "/auth/v1/recover", backend.anon_headers(),
                 json({{"email", u.email}}).dump());
    const std::string log = backend.log();
    for (const std::string& secret :
         {u.password, u.access_token, u.refresh_token, backend.anon_key(), u.email, u.id,
          body_json(refreshed)["refresh_token"].get<std::string>()}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << "log shows " << secret;
    }
    EXPECT_NE(log.find("GET /rest/v1/qcm_questions?apikey&select&category 200 "), std::string::npos)
        << log;
    EXPECT_NE(log.find("POST /auth/v1/token?grant_type 200 "), std::string::npos);
    EXPECT_NE(log.find("mail: recovery written to outbox/"), std::string::npos);

    backend.stop();
    EXPECT_NE(backend.log().find("qcm-backend stopped"), std::string::npos) << backend.log();
}

TEST(BackendServer, WritesTheEnvironmentLinesWithTheRealPort) {
    TempDir dir;
    const std::string env_file = dir.path() + "/.env";
    BackendOptions options;
    options.extra_args = {"--write-env", env_file};
    BackendProcess backend(options);
    std::ifstream in(env_file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "SUPABASE_URL=" + backend.url() + "\nSUPABASE_ANON_KEY=" + backend.anon_key() + "\n");
}

TEST(BackendServer, LatencyDelaysEachAnswerWithoutQueueing) {
    BackendOptions options;
    options.latency_ms = 300;
    BackendProcess backend(options);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    std::vector<long> statuses(13);
    for (size_t i = 0; i < statuses.size(); ++i) {
        threads.emplace_back([&, i] {
            statuses[i] =
                http_request("GET", questions_url(backend), backend.anon_headers()).status;
        });
    }
    for (auto& t : threads) t.join();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    for (long s : statuses) EXPECT_EQ(s, 200);
    EXPECT_GE(ms, 300);
    EXPECT_LT(ms, 1200) << "13 concurrent requests queued behind each other";
}

TEST(BackendServer, MalformedBankFileIsAStartUpErrorNamingIt) {
    TempDir bank;
    std::ofstream(bank.path() + "/metar.json") << R"([{"question":"ok","answers":[]}])";
    std::ofstream(bank.path() + "/navigation.json") << R"([{"question":"sans réponses"}])";
    BackendOptions options;
    options.bank_dir = bank.path();
    try {
        BackendProcess backend(options);
        FAIL() << "started with a malformed bank";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("navigation.json"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("answers"), std::string::npos) << e.what();
    }
}

// A --bank naming the wrong folder stops the start and leaves the seeded questions alone.
TEST(BackendServer, ABankFolderWithoutQuestionsIsRefusedAndTheBankStays) {
    TempDir data;
    BackendOptions options;
    options.extra_args = {"--data-dir", data.path()};  // the last --data-dir wins
    json seeded;
    {
        BackendProcess first(options);
        seeded = body_json(http_request("GET", questions_url(first), first.anon_headers()));
        ASSERT_FALSE(seeded.empty());
    }
    TempDir empty, no_json, empty_lists, malformed;
    std::ofstream(no_json.path() + "/metar.txt") << "[]";
    std::ofstream(empty_lists.path() + "/metar.json") << "[]";
    std::ofstream(empty_lists.path() + "/navigation.json") << " [ ] ";
    std::ofstream(malformed.path() + "/metar.json") << "[{\"question\":";
    const std::vector<std::pair<std::string, std::string>> folders = {
        {empty.path(), "ne contient aucune question"},
        {no_json.path(), "ne contient aucune question"},
        {empty_lists.path(), "ne contient aucune question"},
        {malformed.path(), "JSON invalide"},
        {empty.path() + "/absent", "dossier de questions introuvable"},
    };
    for (const auto& [folder, message] : folders) {
        options.bank_dir = folder;
        try {
            BackendProcess refused(options);
            ADD_FAILURE() << "started with the bank folder " << folder;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
    options.bank_dir.clear();
    BackendProcess again(options);
    EXPECT_EQ(body_json(http_request("GET", questions_url(again), again.anon_headers())), seeded);
    EXPECT_EQ(again.log().find("seeded"), std::string::npos) << again.log();
    // A fresh data folder has nothing to lose: it serves an empty bank, and says so.
    BackendOptions fresh;
    fresh.bank_dir = empty.path();
    BackendProcess empty_bank(fresh);
    EXPECT_EQ(body_json(http_request("GET", questions_url(empty_bank), empty_bank.anon_headers())),
              json::array());
    EXPECT_NE(empty_bank.log().find("ne contient aucune question"), std::string::npos)
        << empty_bank.log();
}

TEST(BackendServer, AStableIdUsedTwiceIsAStartUpErrorNamingBothPlaces) {
    TempDir bank;
    std::ofstream(bank.path() + "/metar.json")
        << R"([{"id":"metar-001","question":"a","answers":[]}])";
    std::ofstream(bank.path() + "/navigation.json")
        << R"([{"id":"navigation-001","question":"b","answers":[]},)"
           R"({"id":"metar-001","question":"c","answers":[]}])";
    BackendOptions options;
    options.bank_dir = bank.path();
    try {
        BackendProcess backend(options);
        FAIL() << "started with an id used twice";
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        EXPECT_NE(
            message.find(
                "navigation.json, question 2 : l'identifiant \"metar-001\" est déjà pris par"),
            std::string::npos)
            << message;
        EXPECT_NE(message.find("metar.json, question 1"), std::string::npos) << message;
    }
}

TEST(BackendServer, RefusesAPortAnotherBackendHolds) {
    BackendProcess first;
    BackendOptions options;
    options.extra_args = {"--port", std::to_string(first.port())};  // the last --port wins
    EXPECT_THROW(BackendProcess second(options), std::runtime_error);
    // Every request still reaches the first backend.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(http_request("GET", questions_url(first), first.anon_headers()).status, 200);
    }
}

// A data folder kept across updates serves the bank it is started with; user tables stay.
TEST(BackendServer, ReplacesTheQuestionsWhenTheBankChangesAndKeepsUserData) {
    TempDir data;
    TempDir other_bank;
    std::ofstream(other_bank.path() + "/metar.json")
        << R"([{"question":"Autre","answers":[{"text":"a","isCorrect":true}],"explanation":null,"source":null}])";
    const long now = static_cast<long>(std::time(nullptr));
    BackendOptions options;
    options.env["QCM_BACKEND_JWT_SECRET"] = test_jwt_secret;
    options.env["QCM_BACKEND_ANON_KEY"] =
        forge_token({{"alg", "HS256"}, {"typ", "JWT"}},
                    {{"role", "anon"}, {"iat", now}, {"exp", now + 3600}}, test_jwt_secret);
    options.extra_args = {"--data-dir", data.path()};  // the last --data-dir wins
    json first_rows;
    TestUser user;
    {
        BackendProcess first(options);
        first_rows = body_json(http_request("GET", questions_url(first), first.anon_headers()));
        user = first.create_user("lea@example.fr");
        auto session =
            http_request("POST", first.url() + "/rest/v1/qcm_sessions", first.user_headers(user),
                         json({{"user_id", user.id},
                               {"module", "Module 08 - Météorologie"},
                               {"score", 3},
                               {"total", 4},
                               {"percentage", 75.0},
                               {"time_spent", 12.5}})
                             .dump());
        ASSERT_EQ(session.status, 201) << session.body;
    }
    {
        // The same bank again: nothing is rewritten, ids stay.
        BackendProcess same(options);
        EXPECT_EQ(body_json(http_request("GET", questions_url(same), same.anon_headers())),
                  first_rows);
        EXPECT_EQ(same.log().find("seeded"), std::string::npos) << same.log();
    }
    options.bank_dir = other_bank.path();
    BackendProcess updated(options);
    EXPECT_NE(updated.log().find("seeded 1 questions"), std::string::npos) << updated.log();
    const json rows = body_json(
        http_request("GET", updated.url() + "/rest/v1/qcm_questions?select=id,category,question",
                     updated.anon_headers()));
    EXPECT_EQ(rows, json::parse(R"([{"id":1,"category":"metar","question":"Autre"}])"));

    auto signed_in = http_request(
        "POST", updated.url() + "/auth/v1/token?grant_type=password", updated.anon_headers(),
        json({{"email", "lea@example.fr"}, {"password", "secret123"}}).dump());
    ASSERT_EQ(signed_in.status, 200) << signed_in.body;
    EXPECT_EQ(body_json(signed_in)["user"]["id"], user.id);
    user.access_token = body_json(signed_in)["access_token"];
    const json sessions =
        body_json(http_request("GET", updated.url() + "/rest/v1/qcm_sessions?select=module,score",
                               updated.user_headers(user)));
    EXPECT_EQ(sessions, json::parse(R"([{"module":"Module 08 - Météorologie","score":3}])"));
}

// A data folder written before sessions had a client id: its rows stay, and the column with
// its unique key is added at start-up.
TEST(BackendServer, MigratesAnOlderDataFolder) {
    TempDir data;
    const long now = static_cast<long>(std::time(nullptr));
    BackendOptions options;
    options.env["QCM_BACKEND_JWT_SECRET"] = test_jwt_secret;
    options.env["QCM_BACKEND_ANON_KEY"] =
        forge_token({{"alg", "HS256"}, {"typ", "JWT"}},
                    {{"role", "anon"}, {"iat", now}, {"exp", now + 3600}}, test_jwt_secret);
    options.extra_args = {"--data-dir", data.path()};
    TestUser user;
    {
        BackendProcess first(options);
        user = first.create_user("ancien@example.fr");
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data.path() + "/qcm.sqlite3").c_str(), &db), SQLITE_OK);
    const std::string older =
        "DROP TABLE qcm_sessions; CREATE TABLE qcm_sessions (id INTEGER PRIMARY KEY "
        "AUTOINCREMENT, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE, module "
        "TEXT NOT NULL, score INTEGER NOT NULL DEFAULT 0, total INTEGER NOT NULL DEFAULT 0, "
        "percentage REAL NOT NULL DEFAULT 0, time_spent REAL NOT NULL DEFAULT 0, mistakes TEXT "
        "NOT NULL DEFAULT '[]', created_at TEXT NOT NULL) STRICT; INSERT INTO qcm_sessions "
        "(user_id, module, score, total, created_at) VALUES ('" +
        user.id + "', 'Module 01', 3, 4, '2026-12-20T10:00:00.000000+00:00');";
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, older.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);

    BackendProcess second(options);
    const std::string sessions = second.url() + "/rest/v1/qcm_sessions";
    auto headers = second.user_headers(user);
    headers["Prefer"] = "return=representation";
    const std::string row = json({{"user_id", user.id},
                                  {"module", "Module 02"},
                                  {"score", 1},
                                  {"total", 2},
                                  {"client_id", "5b0e6a44-2d1c-4f3e-9a8b-7c6d5e4f3a2b"}})
                                .dump();
    const auto inserted = http_request("POST", sessions, headers, row);
    ASSERT_EQ(inserted.status, 201) << inserted.body;
    EXPECT_EQ(body_json(inserted)[0]["client_id"], "5b0e6a44-2d1c-4f3e-9a8b-7c6d5e4f3a2b");
    const auto again = http_request("POST", sessions, headers, row);
    EXPECT_EQ(again.status, 409) << again.body;
    EXPECT_EQ(body_json(again)["code"], "23505");
    EXPECT_EQ(body_json(again)["message"],
              "duplicate key value violates unique constraint "
              "\"qcm_sessions_user_id_client_id_key\"");
    // Rows without a client id never collide.
    const std::string bare = json({{"user_id", user.id}, {"module", "Module 03"}}).dump();
    EXPECT_EQ(http_request("POST", sessions, headers, bare).status, 201);
    EXPECT_EQ(http_request("POST", sessions, headers, bare).status, 201);

    const json rows = body_json(http_request("GET", sessions + "?select=*&order=created_at.asc",
                                             second.user_headers(user)));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]["module"], "Module 01");
    EXPECT_TRUE(rows[0]["client_id"].is_null());
}

// A data folder seeded before questions had stable ids: the column and its unique key are added
// at start-up, and the bank is seeded again with its ids.
TEST(BackendServer, GivesAnOlderBankTableTheStableIds) {
    TempDir data;
    TempDir bank;
    std::ofstream(bank.path() + "/metar.json")
        << R"([{"id":"metar-001","question":"Un","answers":[{"text":"a","isCorrect":true}]},)"
           R"({"question":"Deux","answers":[{"text":"b","isCorrect":true}]}])";
    const long now = static_cast<long>(std::time(nullptr));
    BackendOptions options;
    options.env["QCM_BACKEND_JWT_SECRET"] = test_jwt_secret;
    options.env["QCM_BACKEND_ANON_KEY"] =
        forge_token({{"alg", "HS256"}, {"typ", "JWT"}},
                    {{"role", "anon"}, {"iat", now}, {"exp", now + 3600}}, test_jwt_secret);
    options.bank_dir = bank.path();
    options.extra_args = {"--data-dir", data.path()};
    { BackendProcess first(options); }
    sqlite3* db = nullptr;
    const std::string file = data.path() + "/qcm.sqlite3";
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const char* older =
        "DROP TABLE qcm_questions; CREATE TABLE qcm_questions (id INTEGER PRIMARY KEY "
        "AUTOINCREMENT, category TEXT NOT NULL, question TEXT NOT NULL, answers TEXT NOT NULL "
        "DEFAULT '[]', explanation TEXT, source TEXT, created_at TEXT NOT NULL) STRICT; INSERT "
        "INTO qcm_questions (category, question, answers, created_at) VALUES ('metar', 'Un', "
        "'[{\"text\":\"a\",\"isCorrect\":true}]', '2026-12-20T10:00:00.000000+00:00'), ('metar', "
        "'Deux', '[{\"text\":\"b\",\"isCorrect\":true}]', '2026-12-20T10:00:00.000000+00:00');";
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, older, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);

    BackendProcess second(options);
    EXPECT_NE(second.log().find("seeded 2 questions"), std::string::npos) << second.log();
    const json rows = body_json(http_request(
        "GET", second.url() + "/rest/v1/qcm_questions?select=question_id,question&order=id.asc",
        second.anon_headers()));
    EXPECT_EQ(rows, json::parse(R"([{"question_id":"metar-001","question":"Un"},)"
                                R"({"question_id":null,"question":"Deux"}])"));
    const json one = body_json(http_request(
        "GET", second.url() + "/rest/v1/qcm_questions?select=question&question_id=eq.metar-001",
        second.anon_headers()));
    EXPECT_EQ(one, json::parse(R"([{"question":"Un"}])"));
    second.stop();

    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const char* twice =
        "INSERT INTO qcm_questions (category, question, created_at, question_id) VALUES ('metar', "
        "'Trois', 'x', 'metar-001')";
    EXPECT_EQ(sqlite3_exec(db, twice, nullptr, nullptr, nullptr), SQLITE_CONSTRAINT);
    const char* nulls =
        "INSERT INTO qcm_questions (category, question, created_at) VALUES ('metar', 'Quatre', "
        "'x'), ('metar', 'Cinq', 'x')";
    EXPECT_EQ(sqlite3_exec(db, nulls, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// A data folder seeded before questions named figures: the column is added at start-up, and the
// bank is seeded again with its figures; a row without one reads null.
TEST(BackendServer, GivesAnOlderBankTableTheFigures) {
    TempDir data;
    TempDir bank;
    std::ofstream(bank.path() + "/navigation.json")
        << R"([{"id":"navigation-001","question":"Un","answers":[],"figure":"carte-oaci-01"},)"
           R"({"id":"navigation-002","question":"Deux","answers":[]}])";
    const long now = static_cast<long>(std::time(nullptr));
    BackendOptions options;
    options.env["QCM_BACKEND_JWT_SECRET"] = test_jwt_secret;
    options.env["QCM_BACKEND_ANON_KEY"] =
        forge_token({{"alg", "HS256"}, {"typ", "JWT"}},
                    {{"role", "anon"}, {"iat", now}, {"exp", now + 3600}}, test_jwt_secret);
    options.bank_dir = bank.path();
    options.extra_args = {"--data-dir", data.path()};
    { BackendProcess first(options); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data.path() + "/qcm.sqlite3").c_str(), &db), SQLITE_OK);
    const char* older =
        "DROP TABLE qcm_questions; CREATE TABLE qcm_questions (id INTEGER PRIMARY KEY "
        "AUTOINCREMENT, category TEXT NOT NULL, question TEXT NOT NULL, answers TEXT NOT NULL "
        "DEFAULT '[]', explanation TEXT, source TEXT, created_at TEXT NOT NULL, question_id TEXT, "
        "CONSTRAINT qcm_questions_question_id_key UNIQUE (question_id)) STRICT; INSERT INTO "
        "qcm_questions (category, question, created_at, question_id) VALUES ('navigation', 'Un', "
        "'x', 'navigation-001'), ('navigation', 'Deux', 'x', 'navigation-002');";
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, older, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);

    BackendProcess second(options);
    EXPECT_NE(second.log().find("seeded 2 questions"), std::string::npos) << second.log();
    const json rows = body_json(http_request(
        "GET", second.url() + "/rest/v1/qcm_questions?select=question_id,figure&order=id.asc",
        second.anon_headers()));
    EXPECT_EQ(rows, json::parse(R"([{"question_id":"navigation-001","figure":"carte-oaci-01"},)"
                                R"({"question_id":"navigation-002","figure":null}])"));
}

// The figure names a file of the application's figures folder: anything but a figure id stops
// the start, naming the question.
TEST(BackendServer, AFigureThatIsNoFigureIdIsAStartUpError) {
    for (const char* figure : {R"("../../etc/passwd")", R"("Carte-01")", R"("carte-1")", "12"}) {
        TempDir bank;
        std::ofstream(bank.path() + "/metar.json")
            << R"([{"question":"a","answers":[]},{"question":"b","answers":[],"figure":)" << figure
            << "}]";
        BackendOptions options;
        options.bank_dir = bank.path();
        try {
            BackendProcess backend(options);
            ADD_FAILURE() << "started with the figure " << figure;
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("metar.json, question 2 : \"figure\""), std::string::npos)
                << message;
        }
    }
}

}  // namespace
}  // namespace qcm::testing
