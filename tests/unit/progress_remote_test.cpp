#include "data/supabase_progress_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/log.h"
#include "data/progress_rules.h"
#include "support/temp_dir.h"

namespace qcm {
namespace {

// Scripted answers per table, and a record of every request with the batch it went out in.
class ScriptedClient : public BackendClient {
  public:
    struct Sent {
        int batch;
        std::string kind, table;
        EqFilters filters;
        std::optional<OrderBy> order;
        Json body;
        std::string on_conflict;
    };

    std::map<std::string, Json> rows;             // table -> rows a select returns
    std::map<std::string, std::string> failures;  // "kind table" -> error message
    std::set<std::string> duplicates;             // "kind table" refused as a second copy
    std::vector<Sent> sent;
    // qcm_record_progress: its answer to a payload; unset, the backend lacks the function.
    std::function<Json(const Json& payload)> record_progress;

    std::vector<SelectOutcome> select_concurrently(
        const std::vector<SelectQuery>& queries) override {
        ++batch_;
        in_batch_ = true;
        auto outcomes = BackendClient::select_concurrently(queries);
        in_batch_ = false;
        return outcomes;
    }
    std::vector<SelectOutcome> send_concurrently(
        const std::vector<RestRequest>& requests) override {
        ++batch_;
        in_batch_ = true;
        auto outcomes = BackendClient::send_concurrently(requests);
        in_batch_ = false;
        return outcomes;
    }
    Json select(const std::string& table, const EqFilters& filters,
                const std::optional<OrderBy>& order) override {
        record("select", table, filters, order, Json(), "");
        return rows.count(table) ? rows[table] : Json::array();
    }
    Json insert(const std::string& table, const Json& row) override {
        record("insert", table, {}, std::nullopt, row, "");
        return Json::array({row});
    }
    Json update(const std::string& table, const Json& values, const EqFilters& filters) override {
        record("update", table, filters, std::nullopt, values, "");
        return Json::array({values});
    }
    Json upsert(const std::string& table, const Json& row,
                const std::string& on_conflict) override {
        record("upsert", table, {}, std::nullopt, row, on_conflict);
        return Json::array({row});
    }
    Json rpc(const std::string& function, const Json& args) override {
        ++batch_;
        in_batch_ = true;
        record("rpc", function, {}, std::nullopt, args, "");
        in_batch_ = false;
        if (function != "qcm_record_progress" || !record_progress) {
            throw BackendError(
                "Could not find the function public." + function + "(payload) in the schema cache",
                404, "PGRST202");
        }
        return record_progress(args.at("payload"));
    }
    AuthResult sign_in_with_password(const std::string&, const std::string&) override { return {}; }
    AuthResult sign_up(const std::string&, const std::string&, const std::string&) override {
        return {};
    }
    void reset_password_for_email(const std::string&) override {}

    // (kind table) of each request of batch `n`.
    std::vector<std::string> batch(int n) const {
        std::vector<std::string> out;
        for (const auto& s : sent) {
            if (s.batch == n)
                out.push_back(s.kind + " " + s.table);
        }
        return out;
    }
    const Sent& find(const std::string& kind, const std::string& table) const {
        for (const auto& s : sent) {
            if (s.kind == kind && s.table == table)
                return s;
        }
        throw std::runtime_error("not sent: " + kind + " " + table);
    }
    int batches() const { return batch_; }
    void forget() {
        sent.clear();
        batch_ = 0;
    }

  private:
    void record(const std::string& kind, const std::string& table, const EqFilters& filters,
                const std::optional<OrderBy>& order, const Json& body,
                const std::string& on_conflict) {
        EXPECT_TRUE(in_batch_) << kind << " " << table << " sent outside a batch";
        sent.push_back({batch_, kind, table, filters, order, body, on_conflict});
        auto failure = failures.find(kind + " " + table);
        if (failure != failures.end())
            throw BackendError(failure->second, 500);
        if (duplicates.count(kind + " " + table)) {
            throw BackendError(
                "duplicate key value violates unique constraint "
                "\"qcm_sessions_user_id_client_id_key\"",
                409, "23505");
        }
    }
    int batch_ = 0;
    bool in_batch_ = false;
};

const std::string kUser = "0f6f5f0e-1111-4222-8333-944445555666";
const std::string kModule = "Module 06 - Météorologie";
const EqFilters kMine = {{"user_id", kUser}};
const std::vector<std::string> kSixReads = {"select qcm_user_stats", "select qcm_sessions",
                                            "select qcm_bookmarks",  "select qcm_notes",
                                            "select qcm_badges",     "select qcm_module_stats"};

std::chrono::system_clock::time_point fixed_now() {
    std::tm tm{};
    tm.tm_year = 126;
    tm.tm_mon = 11;
    tm.tm_mday = 20;
    tm.tm_hour = 9;
    tm.tm_min = 30;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm)) +
           std::chrono::microseconds(250);
}

MistakeEntry accented_mistake() {
    QuestionRecord q;
    q.order = 2;
    q.question = "Où ✈?";
    q.answers = {{"Où ✈?", 1, false}, {"Ici 🚁", 2, true}};
    q.explanation = "Vérifié";
    q.correct_answer_index = 2;
    return {kModule, 5, q};
}

TEST(RemoteProgress, NewUserLoadsTheDefaultsInOneBatch) {
    auto client = std::make_shared<ScriptedClient>();
    LogCapture log;
    testing::TempDir folder;
    SupabaseProgressData store(client, kUser, folder.path());
    EXPECT_EQ(store.data, default_progress_record());
    EXPECT_EQ(client->batch(1), kSixReads);
    for (const auto& s : client->sent) EXPECT_EQ(s.filters, kMine) << s.table;
    const auto& sessions = client->find("select", "qcm_sessions");
    ASSERT_TRUE(sessions.order.has_value());
    EXPECT_EQ(sessions.order->column, "created_at");
    EXPECT_TRUE(sessions.order->descending);
    EXPECT_TRUE(log.lines().empty());
}

TEST(RemoteProgress, LoadAssemblesTheRecord) {
    auto client = std::make_shared<ScriptedClient>();
    client->rows["qcm_user_stats"] = Json::parse(
        R"([{"user_id":"u","total_questions":20,"total_correct":12,"streak_days":3,
             "last_session":"2026-12-19T10:00:00","extra":1}])");
    client->rows["qcm_sessions"] = Json::parse(
        R"([{"module":"B","score":5,"total":10,"created_at":"2026-12-19"},
            {"module":"A","score":7,"total":10,"created_at":"2026-12-18"}])");
    client->rows["qcm_bookmarks"] = Json::parse(R"([{"module":"A","question_index":1}])");
    client->rows["qcm_notes"] = Json::parse(
        R"([{"module":"A","question_index":4,"note":"première"},
            {"module":"B","question_index":"2","note":"x"},
            {"module":"A","question_index":4,"note":"remplacée"}])");
    client->rows["qcm_badges"] =
        Json::parse(R"([{"badge_name":"Débutant"},{"badge_name":"Assidu"}])");
    client->rows["qcm_module_stats"] = Json::parse(
        R"([{"module":"A","attempts":2,"total_questions":20,"total_correct":12,
             "best_score":"70.5","avg_time":200.25,"user_id":"u"}])");
    testing::TempDir folder;
    SupabaseProgressData store(client, kUser, folder.path());
    EXPECT_EQ(store.data.dump(),
              R"({"sessions":[{"module":"B","score":5,"total":10,"created_at":"2026-12-19"},)"
              R"({"module":"A","score":7,"total":10,"created_at":"2026-12-18"}],)"
              R"("bookmarks":[{"module":"A","question_index":1}],)"
              R"("notes":{"A_4":"remplacée","B_2":"x"},)"
              R"("stats_by_module":{"A":{"attempts":2,"total_questions":20,"total_correct":12,)"
              R"("best_score":70.5,"avg_time":200.25}},)"
              R"("total_questions":20,"total_correct":12,"badges":["Débutant","Assidu"],)"
              R"("streak_days":3,"last_session":"2026-12-19T10:00:00"})");
}

TEST(RemoteProgress, FailedLoadLogsTheFirstFailureInQueryOrder) {
    auto client = std::make_shared<ScriptedClient>();
    client->failures["select qcm_notes"] = "notes indisponibles";
    client->failures["select qcm_sessions"] = "sessions indisponibles";
    client->rows["qcm_user_stats"] = Json::parse(R"([{"total_questions":5}])");
    LogCapture log;
    testing::TempDir folder;
    SupabaseProgressData store(client, kUser, folder.path());
    EXPECT_EQ(store.data, default_progress_record());
    EXPECT_EQ(client->batch(1), kSixReads);
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "Erreur lors du chargement des données: sessions indisponibles"});

    client->failures.clear();
    client->rows["qcm_module_stats"] =
        Json::parse(R"([{"module":"A","attempts":1,"total_questions":1,"total_correct":1,)"
                    R"("best_score":"beaucoup","avg_time":1}])");
    EXPECT_EQ(store.load(), default_progress_record());
    EXPECT_EQ(log.lines().back().rfind("Erreur lors du chargement des données: ", 0), 0u);
}

// The separate requests of a backend without qcm_record_progress: its "function not found"
// answer to the first call, then the requests of today's hosted projects.
TEST(RemoteProgress, FirstSessionOfAModuleWithoutTheFunction) {
    auto client = std::make_shared<ScriptedClient>();
    client->rows["qcm_user_stats"] = Json::parse(
        R"([{"total_questions":10,"total_correct":4,"streak_days":2,"last_session":null}])");
    testing::TempDir folder;
    SupabaseProgressData store(client, kUser, folder.path());
    store.now = fixed_now;
    client->forget();
    LogCapture log;

    store.add_session(kModule, 7, 10, 300.5, {accented_mistake()});

    EXPECT_EQ(client->batch(1), std::vector<std::string>{"rpc qcm_record_progress"});
    EXPECT_EQ(client->batch(2),
              (std::vector<std::string>{"insert qcm_sessions", "select qcm_module_stats"}));
    EXPECT_EQ(client->batch(3),
              (std::vector<std::string>{"insert qcm_module_stats", "upsert qcm_user_stats"}));
    EXPECT_EQ(client->batch(4), kSixReads);
    EXPECT_EQ(client->batches(), 4);

    Json inserted = client->find("insert", "qcm_sessions").body;
    const std::string client_id = inserted.at("client_id").get<std::string>();
    EXPECT_EQ(client_id.size(), 36u);
    EXPECT_EQ(client_id[14], '4');
    inserted.erase("client_id");
    EXPECT_EQ(
        inserted.dump(),
        R"({"user_id":")" + kUser +
            R"(","module":"Module 06 - Météorologie","score":7,"total":10,)"
            R"("percentage":70.0,"time_spent":300.5,"mistakes":")" +
            R"([{\"module\": \"Module 06 - M\\u00e9t\\u00e9orologie\", \"question_index\": 5, )"
            R"(\"question\": {\"order\": 2, \"question\": \"O\\u00f9 \\u2708?\", \"answers\": )"
            R"([{\"answer\": \"O\\u00f9 \\u2708?\", \"index\": 1, \"correct\": false}, )"
            R"({\"answer\": \"Ici \\ud83d\\ude81\", \"index\": 2, \"correct\": true}], )"
            R"(\"explanation\": \"V\\u00e9rifi\\u00e9\", \"correct_answer_index\": 2}}]"})");
    const auto& stats_read = client->find("select", "qcm_module_stats");
    EXPECT_EQ(stats_read.filters, (EqFilters{{"user_id", kUser}, {"module", kModule}}));
    EXPECT_EQ(client->find("insert", "qcm_module_stats").body.dump(),
              R"({"user_id":")" + kUser +
                  R"(","module":"Module 06 - Météorologie","attempts":1,"total_questions":10,)"
                  R"("total_correct":7,"best_score":70.0,"avg_time":300.5})");
    const auto& upsert = client->find("upsert", "qcm_user_stats");
    EXPECT_EQ(upsert.on_conflict, "user_id");
    EXPECT_EQ(upsert.body.dump(), R"({"user_id":")" + kUser +
                                      R"(","total_questions":20,"total_correct":11,)"
                                      R"("streak_days":2,"last_session":")" +
                                      iso_local_time(fixed_now()) + R"("})");
    EXPECT_EQ(iso_local_time(fixed_now()), "2026-12-20T09:30:00.000250");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(std::filesystem::exists(store.pending().path()));

    // Once known, the function is not asked for again.
    client->forget();
    store.add_session(kModule, 1, 1, 1.0, {});
    EXPECT_EQ(client->batch(1),
              (std::vector<std::string>{"insert qcm_sessions", "select qcm_module_stats"}));
}

TEST(RemoteProgress, LaterSessionUpdatesTheRunningFigures) {
    auto client = std::make_shared<ScriptedClient>();
    testing::TempDir folder;
    SupabaseProgressData store(client, kUser, folder.path());
    client->rows["qcm_module_stats"] =
        Json::parse(R"([{"module":"Module 06 - Météorologie","attempts":1,"total_questions":10,)"
                    R"("total_correct":7,"best_score":"70","avg_time":"300.5"}])");
    client->forget();
    store.add_session(kModule, 5, 10, 100.0, {});
    const auto& update = client->find("update", "qcm_module_stats");
    EXPECT_EQ(update.filters, (EqFilters{{"user_id", kUser}, {"module", kModule}}));
    EXPECT_EQ(update.body.dump(),
              R"({"attempts":2,"total_questions":20,"total_correct":12,"best_score":70.0,)"
              R"("avg_time":200.25})");
    EXPECT_EQ(client->find("insert", "qcm_sessions").body["mistakes"], "[]");
    // The in-memory figures are those of the reload.
    EXPECT_DOUBLE_EQ(store.data["stats_by_module"][kModule]["avg_time"].get<double>(), 300.5);
}

TEST(RemoteProgress, FailedInsertStopsEverything) {
    auto client = std::make_shared<ScriptedClient>();
    client->rows["qcm_user_stats"] = Json::parse(R"([{"total_questions":10,"total_correct":4}])");
    testing::TempDir folder;
    SupabaseProgressData store(client, kUser, folder.path());
    const ProgressRecord before = store.data;
    client->forget();
    client->failures["insert qcm_sessions"] = "Could not connect to 127.0.0.1";
    LogCapture log;
    try {
        store.add_session(kModule, 0, 0, 1.0, {});
        ADD_FAILURE() << "a lost session was reported as recorded";
    } catch (const ProgressSaveError& error) {
        EXPECT_STREQ(error.what(), "Could not connect to 127.0.0.1");
    }
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{
                  "Erreur lors de l'ajout de session: Could not connect to 127.0.0.1"});
    EXPECT_EQ(store.data, before);
    EXPECT_EQ(client->batches(), 2);  // the function's absence learnt, then the insert

    // The session waits in the pending file and goes out, once, with the next one.
    const std::vector<PendingSession> waiting = store.pending().read();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].stage, PendingSession::Stage::sending);
    const Json first_row = client->find("insert", "qcm_sessions").body;
    EXPECT_EQ(waiting[0].row, first_row);
    client->failures.clear();
    client->forget();
    store.add_session(kModule, 3, 4, 2.0, {});
    std::vector<Json> inserted;
    for (const auto& sent : client->sent) {
        if (sent.kind == "insert" && sent.table == "qcm_sessions")
            inserted.push_back(sent.body);
    }
    ASSERT_EQ(inserted.size(), 2u);
    EXPECT_EQ(inserted[0], first_row);  // oldest first
    EXPECT_EQ(inserted[1]["score"], 3);
    EXPECT_NE(inserted[1]["client_id"], first_row["client_id"]);
    EXPECT_EQ(client->sent.back().kind + " " + client->sent.back().table,
              "select qcm_module_stats");
    std::vector<Json> totals;
    for (const auto& sent : client->sent) {
        if (sent.kind == "upsert")
            totals.push_back(sent.body["total_questions"]);
    }
    EXPECT_EQ(totals, (std::vector<Json>{10, 14}));
    EXPECT_FALSE(std::filesystem::exists(store.pending().path()));
}

TEST(RemoteProgress, LaterStepsLogTheirFailuresInOrderAndGoOn) {
    struct Case {
        std::map<std::string, std::string> failures;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {{{"select qcm_module_stats", "lecture refusée"}},
         {"Erreur lors de la mise à jour des stats du module: lecture refusée",
          "Erreur lors du chargement des données: lecture refusée"}},
        {{{"insert qcm_module_stats", "écriture refusée"}, {"upsert qcm_user_stats", "hors ligne"}},
         {"Erreur lors de la mise à jour des stats du module: écriture refusée",
          "Erreur lors de la sauvegarde: hors ligne"}},
        {{{"upsert qcm_user_stats", "hors ligne"}, {"select qcm_badges", "hors ligne"}},
         {"Erreur lors de la sauvegarde: hors ligne",
          "Erreur lors du chargement des données: hors ligne"}},
    };
    for (const Case& c : cases) {
        auto client = std::make_shared<ScriptedClient>();
        testing::TempDir folder;
        SupabaseProgressData store(client, kUser, folder.path());
        client->forget();
        client->failures = c.failures;
        LogCapture log;
        store.add_session(kModule, 1, 2, 3.0, {});
        EXPECT_EQ(log.lines(), c.lines);
        EXPECT_NO_THROW(client->find("upsert", "qcm_user_stats"));
        EXPECT_EQ(client->batch(4), kSixReads);
    }
}

std::vector<std::string> kinds_sent(const ScriptedClient& client) {
    std::vector<std::string> out;
    for (const auto& s : client.sent) {
        if (s.kind != "select")
            out.push_back(s.kind + " " + s.table);
    }
    return out;
}

TEST(RemoteProgress, FailedLoadNeverOverwritesTheStoredTotals) {
    for (const bool reload_works : {true, false}) {
        SCOPED_TRACE(reload_works ? "the reload works" : "the reload fails too");
        auto client = std::make_shared<ScriptedClient>();
        client->rows["qcm_user_stats"] =
            Json::parse(R"([{"total_questions":50,"total_correct":40,"streak_days":6}])");
        client->failures["select qcm_badges"] = "hors ligne";
        testing::TempDir folder;
        LogCapture log;
        SupabaseProgressData store(client, kUser, folder.path());
        EXPECT_FALSE(store.loaded());
        EXPECT_EQ(store.data["total_questions"], 0);
        if (reload_works)
            client->failures.clear();
        client->forget();
        store.add_session(kModule, 7, 10, 60.0, {});
        // Without the function, a reload first.
        EXPECT_EQ(client->batch(1), std::vector<std::string>{"rpc qcm_record_progress"});
        EXPECT_EQ(client->batch(2), kSixReads);

        if (reload_works) {
            EXPECT_EQ(
                kinds_sent(*client),
                (std::vector<std::string>{"rpc qcm_record_progress", "insert qcm_sessions",
                                          "insert qcm_module_stats", "upsert qcm_user_stats"}));
            EXPECT_EQ(client->find("upsert", "qcm_user_stats").body["total_questions"], 60);
            EXPECT_EQ(client->find("upsert", "qcm_user_stats").body["streak_days"], 6);
            EXPECT_FALSE(std::filesystem::exists(store.pending().path()));
            continue;
        }
        // The row alone; its figures wait for a record that loads.
        EXPECT_EQ(kinds_sent(*client),
                  (std::vector<std::string>{"rpc qcm_record_progress", "insert qcm_sessions"}));
        EXPECT_EQ(log.lines().at(2), "Erreur lors de la mise à jour des totaux: hors ligne");
        std::vector<PendingSession> waiting = store.pending().read();
        ASSERT_EQ(waiting.size(), 1u);
        EXPECT_EQ(waiting[0].stage, PendingSession::Stage::sent);

        client->failures.clear();
        client->forget();
        SupabaseProgressData next(client, kUser, folder.path());
        EXPECT_EQ(kinds_sent(*client),
                  (std::vector<std::string>{"insert qcm_module_stats", "upsert qcm_user_stats"}));
        const Json totals = client->find("upsert", "qcm_user_stats").body;
        EXPECT_EQ(totals["total_questions"], 60);
        EXPECT_EQ(totals["total_correct"], 47);
        EXPECT_EQ(totals["streak_days"], 6);
        EXPECT_FALSE(std::filesystem::exists(store.pending().path()));
    }
}

// qcm_record_progress as the backend runs it, over the scripted tables: new sessions (by
// client id) inserted newest first, their figures added with the application's rules.
Json record_into(ScriptedClient& client, const Json& payload) {
    Json& sessions = client.rows["qcm_sessions"];
    Json& totals = client.rows["qcm_user_stats"];
    Json& modules = client.rows["qcm_module_stats"];
    for (Json* table : {&sessions, &totals, &modules}) {
        if (!table->is_array())
            *table = Json::array();
    }
    if (totals.empty()) {
        totals.push_back(Json::parse(R"({"user_id":")" + kUser +
                                     R"(","total_questions":0,"total_correct":0,"streak_days":0,)"
                                     R"("last_session":null})"));
    }
    Json inserted = Json::array();
    for (const Json& item : payload.at("sessions")) {
        bool known = false;
        for (const Json& row : sessions) known = known || row["client_id"] == item["client_id"];
        if (known)
            continue;
        Json row = Json::object();
        row["id"] = sessions.size() + 1;
        row["user_id"] = kUser;
        for (const char* key : {"module", "score", "total", "percentage", "time_spent", "mistakes"})
            row[key] = item.at(key);
        row["created_at"] =
            "2026-12-20T10:00:00." + std::to_string(100000 + sessions.size()) + "+00:00";
        row["client_id"] = item.at("client_id");
        sessions.insert(sessions.begin(), row);
        inserted.push_back(row);

        Json* stats = nullptr;
        for (Json& m : modules) stats = m["module"] == row["module"] ? &m : stats;
        if (!stats) {
            modules.push_back({{"user_id", kUser}, {"module", row["module"]}});
            stats = &modules.back();
        }
        const ModuleStats after = after_session(module_stats_from(*stats, UnreadableFigure::fails),
                                                row["score"].get<int>(), row["total"].get<int>(),
                                                row["time_spent"].get<double>());
        const Json figures = to_json(after);
        for (const auto& [key, value] : figures.items()) (*stats)[key] = value;
        totals[0]["total_questions"] =
            totals[0]["total_questions"].get<int>() + row["total"].get<int>();
        totals[0]["total_correct"] =
            totals[0]["total_correct"].get<int>() + row["score"].get<int>();
        totals[0]["last_session"] = item.at("recorded_at");
    }
    return {{"sessions", inserted}, {"user_stats", totals[0]}, {"module_stats", modules}};
}

std::shared_ptr<ScriptedClient> client_with_function() {
    auto client = std::make_shared<ScriptedClient>();
    ScriptedClient* self = client.get();
    client->record_progress = [self](const Json& payload) { return record_into(*self, payload); };
    return client;
}

// What the opening of the store does with a session left in the pending file.
TEST(RemoteProgress, OpeningSendsWhatThePendingFileHolds) {
    struct Case {
        const char* what;
        PendingSession::Stage stage;
        bool refused_as_copy;
        bool function;
        std::vector<std::string> writes;
    };
    const std::vector<std::string> separately = {"insert qcm_sessions", "insert qcm_module_stats",
                                                 "upsert qcm_user_stats"};
    std::vector<std::string> after_probe = separately;
    after_probe.insert(after_probe.begin(), "rpc qcm_record_progress");
    const std::vector<std::string> figures = {"insert qcm_module_stats", "upsert qcm_user_stats"};
    const std::vector<Case> cases = {
        {"never sent", PendingSession::Stage::unsent, false, true, {"rpc qcm_record_progress"}},
        {"never sent, no function", PendingSession::Stage::unsent, false, false, after_probe},
        // The separate requests were killed after the row went in: the function would take it
        // as complete and never count its figures.
        {"sent alone before a kill", PendingSession::Stage::sending, true, true, separately},
        {"row in, figures due", PendingSession::Stage::sent, false, true, figures},
        {"figures being written", PendingSession::Stage::applying, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir folder;
        PendingSession waiting;
        waiting.stage = c.stage;
        waiting.recorded_at = "2026-12-20T08:00:00";
        waiting.row = Json::parse(R"({"user_id":")" + kUser +
                                  R"(","module":"Module 06 - Météorologie","score":3,"total":4,)"
                                  R"("percentage":75.0,"time_spent":30.0,"mistakes":"[]",)"
                                  R"("client_id":"5b0e6a44-2d1c-4f3e-9a8b-7c6d5e4f3a2b"})");
        PendingSessions(folder.path(), kUser).write({waiting});
        auto client = c.function ? client_with_function() : std::make_shared<ScriptedClient>();
        client->rows["qcm_user_stats"] =
            Json::parse(R"([{"total_questions":8,"total_correct":5}])");
        if (c.refused_as_copy)
            client->duplicates.insert("insert qcm_sessions");
        LogCapture log;
        SupabaseProgressData store(client, kUser, folder.path());
        EXPECT_EQ(kinds_sent(*client), c.writes);
        if (c.writes.size() == 1) {
            EXPECT_EQ(store.data["total_questions"], 12);
            EXPECT_EQ(store.data["last_session"], "2026-12-20T08:00:00");
        } else if (!c.writes.empty()) {
            const Json totals = client->find("upsert", "qcm_user_stats").body;
            EXPECT_EQ(totals["total_questions"], 12);
            EXPECT_EQ(totals["last_session"], "2026-12-20T08:00:00");
        }
        EXPECT_TRUE(log.lines().empty()) << log.lines().front();
        EXPECT_FALSE(std::filesystem::exists(store.pending().path()));
    }
}

TEST(RemoteProgress, UnreadablePendingFileIsKeptAside) {
    for (const std::string& text :
         {std::string(R"({"sessions":[{"stage":"unsent"}]})"), std::string("not json"),
          std::string(100000, '[') + std::string(100000, ']')}) {
        testing::TempDir folder;
        const PendingSessions pending(folder.path(), kUser);
        std::ofstream(pending.path()) << text;
        auto client = std::make_shared<ScriptedClient>();
        LogCapture log;
        SupabaseProgressData store(client, kUser, folder.path());
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].rfind("Erreur lors de la lecture des sessions en attente: ", 0),
                  0u);
        std::vector<std::string> kept;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            kept.push_back(entry.path().filename().string());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].rfind(pending_file_name(kUser) + ".json.corrupt-", 0), 0u) << kept[0];

        // The next session is kept and sent as usual.
        store.add_session(kModule, 1, 1, 1.0, {});
        EXPECT_NO_THROW(client->find("insert", "qcm_sessions"));
    }
}

TEST(RemoteProgress, RecordsASessionInOneCall) {
    auto client = client_with_function();
    client->rows["qcm_user_stats"] = Json::parse(R"([{"user_id":")" + kUser +
                                                 R"(","total_questions":10,"total_correct":4,)"
                                                 R"("streak_days":2,"last_session":null}])");
    testing::TempDir folder;
    SupabaseProgressData store(client, kUser, folder.path());
    store.now = fixed_now;
    client->forget();
    LogCapture log;

    store.add_session(kModule, 7, 10, 300.5, {accented_mistake()});

    EXPECT_EQ(client->batches(), 1);  // and no reload: the answer holds what changed
    Json sent = client->find("rpc", "qcm_record_progress").body;
    ASSERT_EQ(sent["payload"]["sessions"].size(), 1u);
    Json& item = sent["payload"]["sessions"][0];
    EXPECT_EQ(item["client_id"].get<std::string>().size(), 36u);
    item.erase("client_id");
    EXPECT_EQ(item.dump(), R"({"module":"Module 06 - Météorologie","score":7,"total":10,)"
                           R"("percentage":70.0,"time_spent":300.5,"mistakes":")" +
                               Json(serialize_mistakes({accented_mistake()})).dump().substr(1) +
                               R"(,"recorded_at":"2026-12-20T09:30:00.000250"})");

    EXPECT_EQ(store.data["sessions"], client->rows["qcm_sessions"]);
    EXPECT_EQ(store.data["total_questions"], 20);
    EXPECT_EQ(store.data["total_correct"], 11);
    EXPECT_EQ(store.data["streak_days"], 2);
    EXPECT_EQ(store.data["last_session"], "2026-12-20T09:30:00.000250");
    EXPECT_EQ(store.data["stats_by_module"][kModule].dump(),
              R"({"attempts":1,"total_questions":10,"total_correct":7,"best_score":70.0,)"
              R"("avg_time":300.5})");
    store.add_session(kModule, 5, 10, 100.0, {});
    EXPECT_EQ(client->batches(), 2);
    EXPECT_EQ(store.data, store.load());  // what a reload would give
    EXPECT_DOUBLE_EQ(store.data["stats_by_module"][kModule]["avg_time"].get<double>(), 200.25);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    EXPECT_FALSE(std::filesystem::exists(store.pending().path()));
}

// An answer that this record and the sessions sent do not explain: what the backend holds is
// read again, and the session, which is in, is not sent again.
TEST(RemoteProgress, AnAnswerThatDoesNotAddUpIsFollowedByAReload) {
    struct Case {
        const char* what;
        std::function<Json(ScriptedClient&, const Json&)> function;
    };
    const Json another_computer = Json::parse(
        R"({"sessions":[{"client_id":"9d8e7f60-0000-4000-8000-000000000001","module":"M",)"
        R"("score":1,"total":3,"percentage":33.3,"time_spent":5.0,"mistakes":"[]",)"
        R"("recorded_at":"2026-12-20T08:00:00"}]})");
    const Case cases[] = {
        {"another computer recorded a session",
         [&](ScriptedClient& c, const Json& payload) {
             record_into(c, another_computer);
             return record_into(c, payload);
         }},
        {"the session was in already",
         [](ScriptedClient& c, const Json& payload) {
             record_into(c, payload);
             return record_into(c, payload);
         }},
        {"not an object",
         [](ScriptedClient& c, const Json& payload) {
             record_into(c, payload);
             return Json::array();
         }},
        {"no module rows",
         [](ScriptedClient& c, const Json& payload) {
             Json answer = record_into(c, payload);
             answer.erase("module_stats");
             return answer;
         }},
        {"a figure in words",
         [](ScriptedClient& c, const Json& payload) {
             Json answer = record_into(c, payload);
             answer["user_stats"]["total_questions"] = "beaucoup";
             return answer;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto client = std::make_shared<ScriptedClient>();
        ScriptedClient* self = client.get();
        client->record_progress = [self, &c](const Json& payload) {
            return c.function(*self, payload);
        };
        testing::TempDir folder;
        SupabaseProgressData store(client, kUser, folder.path());
        client->forget();
        LogCapture log;
        store.add_session(kModule, 2, 4, 8.0, {});
        EXPECT_EQ(client->batch(1), std::vector<std::string>{"rpc qcm_record_progress"});
        EXPECT_EQ(client->batch(2), kSixReads);
        EXPECT_EQ(client->batches(), 2);
        EXPECT_EQ(store.data["sessions"], client->rows["qcm_sessions"]);
        EXPECT_TRUE(log.lines().empty()) << log.lines().front();
        EXPECT_FALSE(std::filesystem::exists(store.pending().path()));
    }
}

TEST(RemoteProgress, AFailedCallKeepsTheSessionForTheNextOne) {
    auto client = client_with_function();
    testing::TempDir folder;
    SupabaseProgressData store(client, kUser, folder.path());
    const ProgressRecord before = store.data;
    client->forget();
    client->failures["rpc qcm_record_progress"] = "Le serveur n'a pas répondu";
    LogCapture log;
    EXPECT_THROW(store.add_session(kModule, 1, 4, 2.0, {}), SessionWaitingError);
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "Erreur lors de l'ajout de session: Le serveur n'a pas répondu"});
    EXPECT_EQ(store.data, before);
    EXPECT_EQ(kinds_sent(*client), std::vector<std::string>{"rpc qcm_record_progress"});
    const std::vector<PendingSession> waiting = store.pending().read();
    ASSERT_EQ(waiting.size(), 1u);
    ASSERT_EQ(store.waiting_sessions().size(), 1u);
    EXPECT_EQ(store.waiting_sessions()[0], waiting[0].row);

    client->failures.clear();
    client->forget();
    store.add_session(kModule, 3, 4, 4.0, {});
    EXPECT_EQ(client->batches(), 1);
    const Json& sent = client->find("rpc", "qcm_record_progress").body["payload"]["sessions"];
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["client_id"], waiting[0].row["client_id"]);  // oldest first
    EXPECT_EQ(store.data["total_questions"], 8);
    EXPECT_EQ(store.data["stats_by_module"][kModule]["attempts"], 2);
    EXPECT_FALSE(std::filesystem::exists(store.pending().path()));
    EXPECT_TRUE(store.waiting_sessions().empty());
}

// Neither sent nor kept on this computer: not said to wait, and said so in French.
TEST(RemoteProgress, ASessionThatCannotBeKeptIsNotSaidToWait) {
    auto client = client_with_function();
    testing::TempDir folder;
    const std::string not_a_folder = folder.write("pending", "un fichier");
    SupabaseProgressData store(client, kUser, not_a_folder);
    client->failures["rpc qcm_record_progress"] = "Le serveur n'a pas répondu";
    LogCapture log;
    try {
        store.add_session(kModule, 1, 4, 2.0, {});
        ADD_FAILURE() << "a lost session was reported as recorded";
    } catch (const SessionWaitingError&) {
        ADD_FAILURE() << "a session kept nowhere was said to wait";
    } catch (const ProgressSaveError& error) {
        EXPECT_EQ(std::string(error.what())
                      .rfind("La session n'a pu ni être envoyée au serveur ni "
                             "être gardée sur cet ordinateur : ",
                             0),
                  0u)
            << error.what();
    }
    EXPECT_TRUE(store.waiting_sessions().empty());
}

// 1200 sessions kept offline, 1.9 MB of mistakes: a few calls of bounded size at the next
// sign-in, oldest first, and no reload after them.
TEST(RemoteProgress, ABacklogGoesOutInAFewBoundedCalls) {
    testing::TempDir folder;
    std::vector<PendingSession> backlog;
    for (int i = 0; i < 1200; ++i) {
        PendingSession session;
        session.recorded_at = "2026-12-20T08:00:00";
        session.row = Json::parse(R"({"user_id":")" + kUser +
                                  R"(","module":"M","score":1,)"
                                  R"("total":2,"percentage":50.0,"time_spent":3.0})");
        session.row["mistakes"] = std::string(1500, 'x');
        session.row["client_id"] = new_client_id();
        backlog.push_back(std::move(session));
    }
    PendingSessions(folder.path(), kUser).write(backlog);
    auto client = client_with_function();
    LogCapture log;
    SupabaseProgressData store(client, kUser, folder.path());

    EXPECT_EQ(client->batch(1), kSixReads);
    std::vector<Json> sent;
    int calls = 0;
    for (const auto& s : client->sent) {
        if (s.kind != "rpc")
            continue;
        ++calls;
        EXPECT_LE(s.body.dump().size(), 513u * 1024);
        for (const Json& item : s.body["payload"]["sessions"]) sent.push_back(item["client_id"]);
    }
    EXPECT_GE(calls, 4);
    EXPECT_LE(calls, 5);
    EXPECT_EQ(client->batches(), 2 + calls);  // the six reads, the reviews' read, the calls
    ASSERT_EQ(sent.size(), backlog.size());
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i], backlog[i].row["client_id"]);
    EXPECT_EQ(store.data["sessions"].size(), 1200u);
    EXPECT_EQ(store.data["sessions"][0]["client_id"], backlog.back().row["client_id"]);
    EXPECT_EQ(store.data["total_questions"], 2400);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    EXPECT_FALSE(std::filesystem::exists(store.pending().path()));
}

// What a disk, a user or a killed program leaves where the pending file goes: the sign-in
// never hangs, what is not a regular file is left alone, leftovers of killed writes go.
TEST(RemoteProgress, WhatIsInThePendingFilesPlaceNeverStopsTheSignIn) {
    testing::TempDir folder;
    const PendingSessions pending(folder.path(), kUser);
    ASSERT_EQ(::mkfifo(pending.path().c_str(), 0600), 0);
    std::ofstream(pending.path() + ".tmp-Ab3xYz") << "{ moitié";
    std::ofstream(folder.path() + "/autre.json.tmp-Ab3xYz") << "à garder";
    auto client = client_with_function();
    LogCapture log;
    SupabaseProgressData store(client, kUser, folder.path());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "Erreur lors de la lecture des sessions en attente: " +
                                  pending.path() + " (ce n'est pas un fichier ordinaire)");
    EXPECT_FALSE(std::filesystem::exists(pending.path() + ".tmp-Ab3xYz"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() + "/autre.json.tmp-Ab3xYz"));

    // The session still reaches the backend; only its copy on disk could not be kept.
    store.add_session(kModule, 1, 1, 1.0, {});
    EXPECT_EQ(store.data["total_questions"], 1);
    EXPECT_TRUE(std::filesystem::is_fifo(pending.path()));
    bool reported = false;
    for (const auto& line : log.lines())
        reported = reported ||
                   line.rfind("Erreur lors de l'enregistrement des sessions en attente: ", 0) == 0;
    EXPECT_TRUE(reported);

    // A file larger than any backlog is not read; it is kept aside, whole.
    std::filesystem::remove(pending.path());
    std::ofstream(pending.path()) << "{}";
    std::filesystem::resize_file(pending.path(), kMaxPendingFileBytes + 1);
    SupabaseProgressData next(client, kUser, folder.path());
    EXPECT_FALSE(std::filesystem::exists(pending.path()));
    bool kept = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        kept = kept || (entry.path().filename().string().rfind(
                            pending_file_name(kUser) + ".json.corrupt-", 0) == 0 &&
                        entry.file_size() == kMaxPendingFileBytes + 1);
    }
    EXPECT_TRUE(kept);
}

TEST(RemoteProgress, NeedsAClientAndAUser) {
    testing::TempDir folder;
    EXPECT_THROW(SupabaseProgressData(nullptr, kUser, folder.path()), std::invalid_argument);
    EXPECT_THROW(SupabaseProgressData(std::make_shared<ScriptedClient>(), "", folder.path()),
                 std::invalid_argument);
    EXPECT_EQ(pending_file_name("../a b/é"), "%2E%2E%2Fa%20b%2F%C3%A9");
    EXPECT_EQ(pending_file_name(kUser), kUser);
    EXPECT_NE(new_client_id(), new_client_id());
}

TEST(RemoteProgress, SaveUpsertsTheGlobalRowOnly) {
    auto client = std::make_shared<ScriptedClient>();
    testing::TempDir folder;
    SupabaseProgressData store(client, kUser, folder.path());
    client->forget();
    store.data = store.default_data();
    store.save();
    ASSERT_EQ(client->sent.size(), 1u);
    EXPECT_EQ(
        client->sent[0].body.dump(),
        R"({"user_id":")" + kUser +
            R"(","total_questions":0,"total_correct":0,"streak_days":0,"last_session":null})");
    client->failures["upsert qcm_user_stats"] = "JWT expired";
    LogCapture log;
    store.save();
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Erreur lors de la sauvegarde: JWT expired"});
}

TEST(RemoteProgress, MistakesTextAndNumericColumns) {
    EXPECT_EQ(serialize_mistakes({}), "[]");
    EXPECT_EQ(to_spaced_ascii_json(Json::parse(R"({"a": [1, 2.5, null, {}], "b\"": "\n\u007f"})")),
              R"({"a": [1, 2.5, null, {}], "b\"": "\n\u007f"})");
    const std::vector<std::pair<Json, double>> reals = {
        {Json(70), 70.0}, {Json(70.5), 70.5}, {Json("70.5"), 70.5}, {Json("1e2"), 100.0}};
    for (const auto& [value, real] : reals) EXPECT_DOUBLE_EQ(real_from_column(value), real);
    for (const Json& bad : {Json(""), Json("70 %"), Json(nullptr), Json::array()}) {
        EXPECT_THROW(real_from_column(bad), std::runtime_error) << bad.dump();
    }
}

}  // namespace
}  // namespace qcm
