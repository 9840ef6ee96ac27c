#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "backend_helpers.h"
#include "data/curl_backend_client.h"
#include "data/log.h"
#include "data/supabase_progress_data.h"
#include "support/backend_process.h"
#include "support/http.h"

namespace qcm {
namespace {

using testing::BackendOptions;
using testing::BackendProcess;
using testing::TempDir;
using testing::TestUser;

const std::string kMeteo = "Module 06 - Météorologie";
const std::string kRules = "Module 01 - Réglementation aérienne";

MistakeEntry mistake(int position) {
    QuestionRecord q;
    q.order = position + 1;
    q.question = "Quelle visibilité ?\nA\n5 km\nB\n8 km";
    q.answers = {{q.question, 1, false}, {"5 km", 2, false}, {"8 km", 3, true}};
    q.explanation = "Règle « VMC »";
    q.correct_answer_index = 3;
    return {kMeteo, position, q};
}

// The application's client with its requests passed through, reads failing on demand, and a
// kill -9 of the whole program once a session row has reached the backend.
class FaultyClient : public BackendClient {
  public:
    explicit FaultyClient(std::shared_ptr<BackendClient> inner) : inner_(std::move(inner)) {}

    bool reads_fail = false;
    bool killed_after_session_insert = false;
    bool killed_after_rpc = false;
    bool without_function = false;
    // A project whose function predates reviews: its refusal of the key.
    bool function_without_reviews = false;

    std::vector<SelectOutcome> select_concurrently(
        const std::vector<SelectQuery>& queries) override {
        if (!reads_fail)
            return inner_->select_concurrently(queries);
        return std::vector<SelectOutcome>(queries.size(), refused());
    }
    std::vector<SelectOutcome> send_concurrently(
        const std::vector<RestRequest>& requests) override {
        std::vector<RestRequest> passed;
        for (const auto& r : requests) {
            if (!reads_fail || r.kind != RestRequest::Kind::select)
                passed.push_back(r);
        }
        std::vector<SelectOutcome> answers = inner_->send_concurrently(passed);
        std::vector<SelectOutcome> outcomes;
        std::size_t next = 0;
        for (const auto& r : requests) {
            if (reads_fail && r.kind == RestRequest::Kind::select) {
                outcomes.push_back(refused());
                continue;
            }
            outcomes.push_back(answers.at(next++));
            if (killed_after_session_insert && r.kind == RestRequest::Kind::insert &&
                r.table == "qcm_sessions" && !outcomes.back().error)
                ::kill(::getpid(), SIGKILL);
        }
        return outcomes;
    }
    Json select(const std::string& table, const EqFilters& filters,
                const std::optional<OrderBy>& order) override {
        return inner_->select(table, filters, order);
    }
    Json insert(const std::string& table, const Json& row) override {
        return inner_->insert(table, row);
    }
    Json update(const std::string& table, const Json& values, const EqFilters& filters) override {
        return inner_->update(table, values, filters);
    }
    Json upsert(const std::string& table, const Json& row,
                const std::string& on_conflict) override {
        return inner_->upsert(table, row, on_conflict);
    }
    // A hosted project without the function: the real backend's answer to a name it lacks.
    Json rpc(const std::string& function, const Json& args) override {
        if (function_without_reviews && args.at("payload").contains("reviews"))
            throw BackendError("unknown key in payload: reviews", 400, "22023");
        Json answer = inner_->rpc(without_function ? function + "_absent" : function, args);
        if (killed_after_rpc)
            ::kill(::getpid(), SIGKILL);
        return answer;
    }
    AuthResult sign_in_with_password(const std::string& email,
                                     const std::string& password) override {
        return inner_->sign_in_with_password(email, password);
    }
    AuthResult sign_up(const std::string& email, const std::string& password,
                       const std::string& full_name) override {
        return inner_->sign_up(email, password, full_name);
    }
    void reset_password_for_email(const std::string& email) override {
        inner_->reset_password_for_email(email);
    }

  private:
    static SelectOutcome refused() {
        SelectOutcome outcome;
        outcome.error = BackendError("Délai d'attente dépassé", 0);
        return outcome;
    }
    std::shared_ptr<BackendClient> inner_;
};

// A backend that can be stopped and started again on the same port and data folder, as a
// server that goes down and comes back.
class RestartableBackend {
  public:
    RestartableBackend() {
        const long now = static_cast<long>(std::time(nullptr));
        options_.env["QCM_BACKEND_JWT_SECRET"] = testing::test_jwt_secret;
        options_.env["QCM_BACKEND_ANON_KEY"] = testing::forge_token(
            {{"alg", "HS256"}, {"typ", "JWT"}},
            {{"role", "anon"}, {"iat", now}, {"exp", now + 3600}}, testing::test_jwt_secret);
        options_.extra_args = {"--data-dir", data_.path()};
        start();
    }
    BackendProcess& operator*() { return *process_; }
    BackendProcess* operator->() { return process_.get(); }
    void stop() { process_->stop(); }
    void start() {
        if (process_) {
            options_.extra_args = {"--data-dir", data_.path(), "--port",
                                   std::to_string(process_->port())};
        }
        process_.reset();
        process_ = std::make_unique<BackendProcess>(options_);
    }

  private:
    TempDir data_;
    BackendOptions options_;
    std::unique_ptr<BackendProcess> process_;
};

class RemoteProgressStore : public ::testing::Test {
  protected:
    // A client signed in as the user, as the login window hands it over.
    std::shared_ptr<CurlBackendClient> signed_in(const TestUser& user) {
        auto client = std::make_shared<CurlBackendClient>(backend->url(), backend->anon_key(),
                                                          CurlClientOptions{2, 5});
        const AuthResult answer = client->sign_in_with_password(user.email, user.password);
        EXPECT_TRUE(answer.session.has_value());
        return client;
    }
    std::unique_ptr<SupabaseProgressData> open_store(std::shared_ptr<BackendClient> client,
                                                     const TestUser& user) {
        return std::make_unique<SupabaseProgressData>(std::move(client), user.id,
                                                      pending_folder.path());
    }
    // A store for a new account, signed in through its own client.
    std::unique_ptr<SupabaseProgressData> store_for(const std::string& email,
                                                    TestUser* user_out = nullptr) {
        TestUser user = backend->create_user(email);
        if (user_out)
            *user_out = user;
        return open_store(signed_in(user), user);
    }
    // The user's rows of a table, read straight from the backend.
    Json rows_of(const std::string& table, const TestUser& user) {
        const auto answer = testing::http_request(
            "GET", backend->url() + "/rest/v1/" + table + "?select=*&user_id=eq." + user.id,
            backend->user_headers(user));
        EXPECT_EQ(answer.status, 200) << answer.body;
        return Json::parse(answer.body);
    }

    RestartableBackend backend;
    TempDir pending_folder;
};

TEST_F(RemoteProgressStore, SessionsAndModuleFiguresRoundTrip) {
    TestUser user;
    auto store = store_for("pilote@example.com", &user);
    EXPECT_EQ(store->data, default_progress_record());

    LogCapture log;
    store->add_session(kMeteo, 7, 10, 300.5, {mistake(3), mistake(8)});
    const Json& first = store->data["sessions"].at(0);
    EXPECT_EQ(first["module"], kMeteo);
    EXPECT_EQ(first["score"], 7);
    EXPECT_DOUBLE_EQ(real_from_column(first["percentage"]), 70.0);
    EXPECT_DOUBLE_EQ(real_from_column(first["time_spent"]), 300.5);
    EXPECT_EQ(first["mistakes"], serialize_mistakes({mistake(3), mistake(8)}));
    EXPECT_EQ(first["user_id"], user.id);
    EXPECT_TRUE(first.contains("created_at"));
    Json stats = store->data["stats_by_module"][kMeteo];
    EXPECT_EQ(stats["attempts"], 1);
    EXPECT_DOUBLE_EQ(stats["best_score"].get<double>(), 70.0);
    EXPECT_DOUBLE_EQ(stats["avg_time"].get<double>(), 300.5);
    EXPECT_EQ(store->data["total_questions"], 10);
    EXPECT_EQ(store->data["total_correct"], 7);
    EXPECT_TRUE(store->data["last_session"].is_string());

    store->add_session(kMeteo, 5, 10, 100.0, {});
    store->add_session(kRules, 0, 0, 12.0, {});
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();

    const Json& sessions = store->data["sessions"];
    ASSERT_EQ(sessions.size(), 3u);
    EXPECT_EQ(sessions[0]["module"], kRules);  // newest first
    EXPECT_EQ(sessions[1]["score"], 5);
    EXPECT_EQ(sessions[2]["score"], 7);
    stats = store->data["stats_by_module"][kMeteo];
    EXPECT_EQ(stats["attempts"], 2);
    EXPECT_EQ(stats["total_questions"], 20);
    EXPECT_EQ(stats["total_correct"], 12);
    EXPECT_DOUBLE_EQ(stats["best_score"].get<double>(), 70.0);
    EXPECT_DOUBLE_EQ(stats["avg_time"].get<double>(), 200.25);
    EXPECT_DOUBLE_EQ(store->data["stats_by_module"][kRules]["best_score"].get<double>(), 0.0);
    EXPECT_EQ(store->data["total_questions"], 20);
    EXPECT_EQ(store->data["total_correct"], 12);

    // The backend holds what the candidate did, and the next sign-in loads the same record.
    const Json rows = rows_of("qcm_sessions", user);
    ASSERT_EQ(rows.size(), 3u);
    for (const Json& row : rows) EXPECT_EQ(row["client_id"].get<std::string>().size(), 36u);
    EXPECT_EQ(rows_of("qcm_user_stats", user).at(0)["total_questions"], 20);
    EXPECT_EQ(rows_of("qcm_module_stats", user).size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(store->pending().path()));
    EXPECT_EQ(open_store(signed_in(user), user)->data, store->data);
}

// The reset deletes the user's sessions, module rows, reviews and what waits to be sent and
// zeroes the totals, as the local store's does; other tables and other users keep their rows.
TEST_F(RemoteProgressStore, ResetClearsEveryFigureOfTheUserOnly) {
    TestUser user;
    TestUser other;
    auto store = store_for("reset@example.com", &user);
    auto other_store = store_for("voisin@example.com", &other);
    other_store->record_reviews({{"navigation-007", fsrs::Grade::good}});
    other_store->add_session(kMeteo, 1, 2, 3.0, {});
    store->record_reviews({{"meteorologie-042", fsrs::Grade::again}});
    store->add_session(kMeteo, 9, 10, 60.0, {mistake(1)});
    store->add_session(kRules, 2, 4, 30.0, {});
    ASSERT_EQ(rows_of("qcm_reviews", user).size(), 1u);
    const auto bookmark = testing::http_request(
        "POST", backend->url() + "/rest/v1/qcm_bookmarks", backend->user_headers(user),
        Json{{"user_id", user.id}, {"module", kMeteo}, {"question_index", 2}}.dump());
    ASSERT_EQ(bookmark.status, 201) << bookmark.body;
    backend.stop();
    store->record_reviews({{"meteorologie-043", fsrs::Grade::hard}});
    EXPECT_THROW(store->add_session(kMeteo, 4, 4, 10.0, {}), SessionWaitingError);
    ASSERT_EQ(store->waiting_sessions().size(), 1u);
    ASSERT_TRUE(std::filesystem::exists(store->waiting_reviews().path()));

    // Down: the user is told, and the backend's own words go to the log.
    LogCapture log;
    try {
        store->reset_progress();
        ADD_FAILURE() << "a reset that reached no server was reported as done";
    } catch (const ProgressSaveError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Le serveur n'a pas effacé toute la progression : réessayez une fois la "
                  "connexion rétablie.");
    }
    ASSERT_GE(log.lines().size(), 3u);
    EXPECT_EQ(log.lines()[0].rfind("Erreur lors de la réinitialisation: ", 0), 0u);

    backend.start();
    store->reset_progress();
    EXPECT_TRUE(store->waiting_sessions().empty());
    EXPECT_FALSE(std::filesystem::exists(store->pending().path()));
    EXPECT_TRUE(rows_of("qcm_sessions", user).empty());
    EXPECT_TRUE(rows_of("qcm_module_stats", user).empty());
    const Json global = rows_of("qcm_user_stats", user);
    ASSERT_EQ(global.size(), 1u);
    EXPECT_EQ(global[0]["total_questions"], 0);
    EXPECT_TRUE(global[0]["last_session"].is_null());
    EXPECT_EQ(rows_of("qcm_bookmarks", user).size(), 1u);
    EXPECT_EQ(rows_of("qcm_sessions", other).size(), 1u);
    EXPECT_EQ(rows_of("qcm_module_stats", other).size(), 1u);
    EXPECT_TRUE(rows_of("qcm_reviews", user).empty());
    EXPECT_EQ(rows_of("qcm_reviews", other).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(store->waiting_reviews().path()));
    EXPECT_EQ(store->review_memory().review_count(), 0u);

    ProgressRecord expected = default_progress_record();
    expected["bookmarks"] = rows_of("qcm_bookmarks", user);
    EXPECT_EQ(store->data, expected);
    const auto reopened = open_store(signed_in(user), user);
    EXPECT_EQ(reopened->data, expected);
    EXPECT_EQ(reopened->review_memory().review_count(), 0u);
}

TEST_F(RemoteProgressStore, SessionsOfABackendDownReachItOnceWhenItComesBack) {
    TestUser user;
    auto store = store_for("panne@example.com", &user);
    store->add_session(kMeteo, 3, 4, 20.0, {});
    const ProgressRecord before = store->data;
    backend.stop();

    LogCapture log;
    for (const int score : {4, 1}) {
        try {
            store->add_session(kMeteo, score, 4, 10.0, {mistake(0)});
            ADD_FAILURE() << "a session that did not reach the backend was reported as recorded";
        } catch (const SessionWaitingError& error) {
            EXPECT_GT(std::string(error.what()).size(), 0u);
            EXPECT_EQ(log.lines().back(),
                      "Erreur lors de l'ajout de session: " + std::string(error.what()));
        }
    }
    EXPECT_EQ(store->data, before);
    const std::vector<PendingSession> waiting = store->pending().read();
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(waiting[0].row["score"], 4);
    EXPECT_EQ(waiting[1].row["score"], 1);
    EXPECT_EQ(store->waiting_sessions().size(), 2u);

    store->save();
    EXPECT_EQ(log.lines().back().rfind("Erreur lors de la sauvegarde: ", 0), 0u);
    EXPECT_EQ(store->load(), default_progress_record());
    EXPECT_EQ(log.lines().back().rfind("Erreur lors du chargement des données: ", 0), 0u);

    // The next sign-in sends them, oldest first, and the sign-in after finds nothing to send.
    backend.start();
    const auto reopened = open_store(signed_in(user), user);
    EXPECT_FALSE(std::filesystem::exists(reopened->pending().path()));
    EXPECT_TRUE(reopened->waiting_sessions().empty());
    const Json& sessions = reopened->data["sessions"];
    ASSERT_EQ(sessions.size(), 3u);
    EXPECT_EQ(sessions[0]["score"], 1);  // newest first
    EXPECT_EQ(sessions[1]["score"], 4);
    EXPECT_EQ(reopened->data["total_questions"], 12);
    EXPECT_EQ(reopened->data["total_correct"], 8);
    EXPECT_EQ(reopened->data["stats_by_module"][kMeteo]["attempts"], 3);
    EXPECT_EQ(open_store(signed_in(user), user)->data, reopened->data);
    EXPECT_EQ(rows_of("qcm_sessions", user).size(), 3u);
}

TEST_F(RemoteProgressStore, KilledWhileSendingStillCountsTheSessionOnce) {
    for (const bool function : {true, false}) {
        SCOPED_TRACE(function ? "with the function" : "without the function");
        TestUser user =
            backend->create_user(function ? "coupure@example.com" : "coupure-ancienne@example.com");
        const std::string url = backend->url();
        const std::string key = backend->anon_key();
        const std::string folder = pending_folder.path();

        // A program that sends its session and is killed before it can clear its pending file.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                auto client =
                    std::make_shared<CurlBackendClient>(url, key, CurlClientOptions{2, 5});
                client->sign_in_with_password(user.email, user.password);
                auto faulty = std::make_shared<FaultyClient>(client);
                faulty->without_function = !function;
                faulty->killed_after_rpc = function;
                faulty->killed_after_session_insert = !function;
                SupabaseProgressData store(faulty, user.id, folder);
                store.add_session(kMeteo, 6, 8, 42.0, {mistake(1)});
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "child status " << status;
        ASSERT_EQ(rows_of("qcm_sessions", user).size(), 1u);
        // The function wrote the figures with the row; the separate requests had not yet.
        EXPECT_EQ(rows_of("qcm_module_stats", user).size(), function ? 1u : 0u);
        const PendingSessions pending(folder, user.id);
        ASSERT_EQ(pending.read().size(), 1u);

        // The next sign-in: the backend keeps its one copy, and the figures count once.
        for (int opening = 0; opening < 2; ++opening) {
            LogCapture log;
            const auto store = open_store(signed_in(user), user);
            EXPECT_TRUE(log.lines().empty()) << log.lines().front();
            EXPECT_EQ(store->data["sessions"].size(), 1u);
            EXPECT_EQ(store->data["total_questions"], 8);
            EXPECT_EQ(store->data["total_correct"], 6);
            EXPECT_EQ(store->data["stats_by_module"][kMeteo]["attempts"], 1);
            EXPECT_FALSE(std::filesystem::exists(pending.path()));
        }
        EXPECT_EQ(rows_of("qcm_sessions", user).size(), 1u);
    }
}

TEST_F(RemoteProgressStore, FailedLoadNeverOverwritesTheStoredTotals) {
    for (const bool function : {true, false}) {
        SCOPED_TRACE(function ? "with the function" : "without the function");
        TestUser user;
        store_for(function ? "chargement@example.com" : "chargement-ancien@example.com", &user)
            ->add_session(kMeteo, 7, 10, 30.0, {});

        auto faulty = std::make_shared<FaultyClient>(signed_in(user));
        faulty->without_function = !function;
        faulty->reads_fail = true;
        LogCapture log;
        const auto store = open_store(faulty, user);
        EXPECT_FALSE(store->loaded());
        store->add_session(kMeteo, 1, 4, 12.0, {});

        EXPECT_EQ(rows_of("qcm_sessions", user).size(), 2u);
        const Json global = rows_of("qcm_user_stats", user).at(0);
        const bool line_logged =
            std::find(log.lines().begin(), log.lines().end(),
                      "Erreur lors de la mise à jour des totaux: Délai d'attente dépassé") !=
            log.lines().end();
        if (function) {
            // The backend adds the figures to its own: nothing depends on the record.
            EXPECT_EQ(global["total_questions"], 14);
            EXPECT_EQ(rows_of("qcm_module_stats", user).at(0)["attempts"], 2);
            EXPECT_FALSE(line_logged);
        } else {
            // The row goes in alone.
            EXPECT_EQ(global["total_questions"], 10);
            EXPECT_EQ(global["total_correct"], 7);
            EXPECT_EQ(rows_of("qcm_module_stats", user).at(0)["attempts"], 1);
            EXPECT_TRUE(line_logged);
        }

        // Once a load works, the figures the session still owes are added to the stored ones.
        faulty->reads_fail = false;
        const auto next = open_store(faulty, user);
        EXPECT_EQ(next->data["total_questions"], 14);
        EXPECT_EQ(next->data["total_correct"], 8);
        EXPECT_EQ(next->data["stats_by_module"][kMeteo]["attempts"], 2);
        EXPECT_EQ(next->data["sessions"].size(), 2u);
        EXPECT_FALSE(std::filesystem::exists(next->pending().path()));
    }
}

// Two computers on one account, each with its own pending folder, recording at the same time:
// every session and every figure is counted once.
TEST_F(RemoteProgressStore, TwoComputersOnOneAccountCountEveryFigure) {
    TestUser user = backend->create_user("deux-postes@example.com");
    constexpr int kEach = 40;
    TempDir folders[2];
    std::vector<pid_t> children;
    for (int computer = 0; computer < 2; ++computer) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int code = 0;
            try {
                SupabaseProgressData store(signed_in(user), user.id, folders[computer].path());
                for (int i = 0; i < kEach; ++i)
                    store.add_session(i % 2 ? kMeteo : kRules, computer + 1, 4, 10.0, {});
                // Each computer's record ends up with the other's sessions too.
                code = store.data["sessions"].size() >= static_cast<std::size_t>(kEach) ? 0 : 4;
            } catch (...) {
                code = 2;
            }
            ::_exit(code);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(rows_of("qcm_sessions", user).size(), 2u * kEach);
    const Json global = rows_of("qcm_user_stats", user).at(0);
    EXPECT_EQ(global["total_questions"], 2 * kEach * 4);
    EXPECT_EQ(global["total_correct"], kEach * (1 + 2));
    long long attempts = 0;
    for (const Json& row : rows_of("qcm_module_stats", user))
        attempts += row["attempts"].get<int>();
    EXPECT_EQ(attempts, 2 * kEach);
    const auto store = open_store(signed_in(user), user);
    EXPECT_EQ(store->data["sessions"].size(), 2u * kEach);
}

// A hosted project without the function: its "function not found" answer, then the separate
// requests, with the same record in the end.
TEST_F(RemoteProgressStore, AProjectWithoutTheFunctionGetsTheSeparateRequests) {
    TestUser user = backend->create_user("sans-fonction@example.com");
    auto faulty = std::make_shared<FaultyClient>(signed_in(user));
    faulty->without_function = true;
    auto store = open_store(faulty, user);
    LogCapture log;
    store->add_session(kMeteo, 7, 10, 300.5, {mistake(2)});
    store->add_session(kMeteo, 5, 10, 100.0, {});
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    EXPECT_EQ(store->data["total_questions"], 20);
    EXPECT_DOUBLE_EQ(store->data["stats_by_module"][kMeteo]["avg_time"].get<double>(), 200.25);
    EXPECT_EQ(store->data, open_store(signed_in(user), user)->data);
}

TEST_F(RemoteProgressStore, UsersNeverSeeEachOthersRows) {
    auto alice = store_for("alice@example.com");
    auto bob = store_for("bob@example.com");
    alice->add_session(kMeteo, 8, 10, 50.0, {mistake(2)});
    bob->add_session(kRules, 1, 10, 40.0, {});

    ASSERT_EQ(alice->data["sessions"].size(), 1u);
    EXPECT_EQ(alice->data["sessions"][0]["module"], kMeteo);
    EXPECT_FALSE(alice->data["stats_by_module"].contains(kRules));
    EXPECT_EQ(alice->data["total_questions"], 10);
    ASSERT_EQ(bob->data["sessions"].size(), 1u);
    EXPECT_EQ(bob->data["sessions"][0]["module"], kRules);
    EXPECT_FALSE(bob->data["stats_by_module"].contains(kMeteo));
    EXPECT_EQ(bob->data["total_correct"], 1);
    EXPECT_EQ(alice->load(), alice->data);
}

// The memory of one account on two computers: each adds its reviews, with a session or alone,
// and each finds the union of both logs at its next opening, every review once.
TEST_F(RemoteProgressStore, TwoComputersOnOneAccountMergeTheirReviews) {
    TestUser user = backend->create_user("memoire@example.com");
    TempDir second_folder;
    const auto open_second = [&] {
        return std::make_unique<SupabaseProgressData>(signed_in(user), user.id,
                                                      second_folder.path());
    };
    auto first = open_store(signed_in(user), user);
    first->record_reviews(
        {{"meteorologie-042", fsrs::Grade::again}, {"navigation-007", fsrs::Grade::good}});
    first->add_session(kMeteo, 1, 2, 30.0, {mistake(0)});
    EXPECT_EQ(rows_of("qcm_reviews", user).size(), 2u);  // with the session, in its call
    EXPECT_FALSE(std::filesystem::exists(first->waiting_reviews().path()));

    auto second = open_second();
    EXPECT_EQ(second->review_memory().review_count(), 2u);
    second->record_reviews({{"meteorologie-042", fsrs::Grade::good},
                            {"reglementation-aerienne-003", fsrs::Grade::hard}});
    second->send_reviews();  // a review quiz: no session to take them
    first->record_reviews({{"navigation-007", fsrs::Grade::again}});
    first->add_session(kMeteo, 0, 1, 10.0, {mistake(1)});

    const Json rows = rows_of("qcm_reviews", user);
    EXPECT_EQ(rows.size(), 5u);
    std::set<std::string> ids;
    for (const Json& row : rows) ids.insert(row["client_id"].get<std::string>());
    EXPECT_EQ(ids.size(), 5u);

    const auto first_again = open_store(signed_in(user), user);
    const auto second_again = open_second();
    const ReviewMemory& a = first_again->review_memory();
    const ReviewMemory& b = second_again->review_memory();
    EXPECT_EQ(a.review_count(), 5u);
    EXPECT_EQ(b.review_count(), 5u);
    ASSERT_EQ(a.questions().size(), 3u);
    for (const auto& [question, memory] : a.questions()) {
        const QuestionMemory* other = b.find(question);
        ASSERT_NE(other, nullptr) << question;
        EXPECT_EQ(memory.card.stability, other->card.stability) << question;
        EXPECT_EQ(memory.card.difficulty, other->card.difficulty) << question;
        EXPECT_EQ(memory.card.due, other->card.due) << question;
        EXPECT_EQ(memory.wrong, other->wrong) << question;
    }
    EXPECT_EQ(a.find("meteorologie-042")->card.reps, 2);
    EXPECT_EQ(a.find("navigation-007")->wrong, 1);
    EXPECT_EQ(first_again->data["sessions"].size(), 2u);  // reviews are no sessions
}

// Reviews made while the backend is down wait in the pending folder (the quiz goes on), go out
// once at the next opening, and a program killed right after sending them counts them once.
TEST_F(RemoteProgressStore, ReviewsOfABackendDownReachItOnceWhenItComesBack) {
    TestUser user;
    auto store = store_for("revisions-panne@example.com", &user);
    backend.stop();
    LogCapture log;
    store->record_reviews({{"meteorologie-042", fsrs::Grade::again}});
    store->send_reviews();
    EXPECT_EQ(log.lines().back().rfind("Erreur lors de l'envoi des révisions: ", 0), 0u);
    store->record_reviews({{"meteorologie-043", fsrs::Grade::hard}});
    EXPECT_THROW(store->add_session(kMeteo, 1, 2, 5.0, {mistake(0)}), ProgressSaveError);
    EXPECT_EQ(store->review_memory().review_count(), 2u);
    EXPECT_EQ(store->waiting_reviews().read().entries.size(), 2u);

    // A program that sends them and is killed before it can clear the file.
    backend.start();
    const std::string url = backend->url();
    const std::string key = backend->anon_key();
    const std::string folder = pending_folder.path();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            auto client = std::make_shared<CurlBackendClient>(url, key, CurlClientOptions{2, 5});
            client->sign_in_with_password(user.email, user.password);
            auto faulty = std::make_shared<FaultyClient>(client);
            faulty->killed_after_rpc = true;
            SupabaseProgressData killed(faulty, user.id, folder);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    EXPECT_EQ(rows_of("qcm_reviews", user).size(), 2u);
    EXPECT_EQ(rows_of("qcm_sessions", user).size(), 1u);

    for (int opening = 0; opening < 2; ++opening) {
        LogCapture quiet;
        const auto reopened = open_store(signed_in(user), user);
        EXPECT_TRUE(quiet.lines().empty()) << quiet.lines().front();
        EXPECT_EQ(reopened->review_memory().review_count(), 2u);
        EXPECT_FALSE(std::filesystem::exists(reopened->waiting_reviews().path()));
    }
    EXPECT_EQ(rows_of("qcm_reviews", user).size(), 2u);
}

// A project whose function predates reviews, and one without the function: the session as
// before, the reviews one insert each, a review the backend already holds counting as recorded.
TEST_F(RemoteProgressStore, ProjectsWithoutReviewsInTheFunctionGetSeparateInserts) {
    for (const bool function : {true, false}) {
        SCOPED_TRACE(function ? "a function without reviews" : "no function");
        TestUser user =
            backend->create_user(function ? "ancienne@example.com" : "aucune@example.com");
        auto faulty = std::make_shared<FaultyClient>(signed_in(user));
        faulty->function_without_reviews = function;
        faulty->without_function = !function;
        auto store = open_store(faulty, user);
        LogCapture log;
        store->record_reviews(
            {{"meteorologie-042", fsrs::Grade::again}, {"meteorologie-043", fsrs::Grade::good}});
        // One of them reached the backend already, from a send whose answer was lost.
        Json row = to_json(store->waiting_reviews().read().entries.at(0));
        row["user_id"] = user.id;
        const auto sent = testing::http_request("POST", backend->url() + "/rest/v1/qcm_reviews",
                                                backend->user_headers(user), row.dump());
        ASSERT_EQ(sent.status, 201) << sent.body;

        store->add_session(kMeteo, 1, 2, 5.0, {mistake(0)});
        EXPECT_TRUE(log.lines().empty()) << log.lines().front();
        EXPECT_EQ(rows_of("qcm_reviews", user).size(), 2u);
        EXPECT_EQ(rows_of("qcm_sessions", user).size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(store->waiting_reviews().path()));
        EXPECT_EQ(store->data["total_questions"], 2);
    }
}

// More reviews than a hosted project gives in one select: all of them, page after page.
TEST_F(RemoteProgressStore, AMemoryLongerThanAPageIsReadWhole) {
    TestUser user;
    auto store = store_for("assidu@example.com", &user);
    std::vector<GradedAnswer> answers;
    for (int i = 0; i < 2500; ++i)
        answers.push_back({"question-" + std::to_string(i % 700), fsrs::Grade::good});
    store->record_reviews(answers);
    store->send_reviews();
    EXPECT_EQ(rows_of("qcm_reviews", user).size(), 2500u);

    const auto reopened = open_store(signed_in(user), user);
    EXPECT_EQ(reopened->review_memory().review_count(), 2500u);
    EXPECT_EQ(reopened->review_memory().questions().size(), 700u);
}

}  // namespace
}  // namespace qcm
