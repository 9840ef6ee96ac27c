// The signed-in user's mock exams in a real qcm-backend: kept whole, never seen by another
// user, waiting on this computer while the backend is away, and sent once.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backend_helpers.h"
#include "data/curl_backend_client.h"
#include "data/exam_store.h"
#include "data/json.h"
#include "data/log.h"
#include "support/backend_process.h"
#include "support/http.h"
#include "support/temp_dir.h"

namespace qcm {
namespace {

using testing::BackendProcess;
using testing::TempDir;
using testing::TestUser;

FinishedAttempt finished(const std::string& client_id, int score) {
    FinishedAttempt a;
    a.client_id = client_id;
    a.exam = "open-a2";
    a.started_at = "2026-12-22T10:00:00+01:00";
    a.duration_seconds = 1800.25;
    a.score = score;
    a.total = 30;
    a.pass_mark = 23;
    a.passed = score >= 23;
    a.modules = {{"Module 04 - Mesures d'atténuation des risques au sol", 8, 10},
                 {"Module 06 - Météorologie", 9, 10},
                 {"Module 07 - Performances de vol de l'UAS", score - 17, 10}};
    a.questions = {{"meteorologie-042", "Module 06 - Météorologie", -1, 3},
                   {"performances-vol-uas-007", "Module 07 - Performances de vol de l'UAS", 2, 2}};
    return a;
}

class RemoteExamStoreTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { backend_ = new BackendProcess(); }
    static void TearDownTestSuite() { delete backend_; }

    std::shared_ptr<CurlBackendClient> signed_in(const TestUser& user) {
        auto client = std::make_shared<CurlBackendClient>(backend_->url(), backend_->anon_key(),
                                                          CurlClientOptions{2, 5});
        EXPECT_TRUE(client->sign_in_with_password(user.email, user.password).session);
        return client;
    }
    std::unique_ptr<RemoteExamStore> open(const TestUser& user) {
        return std::make_unique<RemoteExamStore>(signed_in(user), user.id, pending.path());
    }
    // Nothing answers there.
    std::unique_ptr<RemoteExamStore> open_offline(const TestUser& user) {
        auto dead = std::make_shared<CurlBackendClient>("http://127.0.0.1:9", backend_->anon_key(),
                                                        CurlClientOptions{1, 2});
        return std::make_unique<RemoteExamStore>(dead, user.id, pending.path());
    }
    Json rows(const TestUser& user) {
        const auto answer =
            testing::http_request("GET", backend_->url() + "/rest/v1/qcm_exam_attempts?select=*",
                                  backend_->user_headers(user));
        EXPECT_EQ(answer.status, 200) << answer.body;
        return Json::parse(answer.body);
    }

    static BackendProcess* backend_;
    TempDir pending;
};

BackendProcess* RemoteExamStoreTest::backend_ = nullptr;

TEST_F(RemoteExamStoreTest, AttemptsAreKeptWholeAndSeenByTheirUserOnly) {
    const TestUser alice = backend_->create_user("alice.exam@example.fr");
    const TestUser bob = backend_->create_user("bob.exam@example.fr");
    {
        auto store = open(alice);
        EXPECT_TRUE(store->loaded());
        store->add_attempt(finished("11111111-1111-4111-8111-111111111111", 25));
        store->add_attempt(finished("22222222-2222-4222-8222-222222222222", 20));
        EXPECT_EQ(store->attempts().size(), 2u);
    }
    const Json kept = rows(alice);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0]["user_id"], alice.id);
    EXPECT_EQ(kept[0]["passed"], true);
    EXPECT_EQ(kept[1]["questions"][0]["chosen"], nullptr);

    auto again = open(alice);
    ASSERT_EQ(again->attempts().size(), 2u);
    const FinishedAttempt& first = again->attempts()[0];
    const FinishedAttempt expected = finished("11111111-1111-4111-8111-111111111111", 25);
    EXPECT_EQ(first.score, 25);
    EXPECT_EQ(first.duration_seconds, expected.duration_seconds);
    EXPECT_EQ(to_json(first)["modules"], to_json(expected)["modules"]);
    EXPECT_EQ(to_json(first)["questions"], to_json(expected)["questions"]);
    EXPECT_EQ(again->attempts()[1].passed, false);
    EXPECT_FALSE(std::filesystem::exists(again->pending_path()));

    EXPECT_TRUE(open(bob)->attempts().empty());
    EXPECT_EQ(rows(bob), Json::array());
}

TEST_F(RemoteExamStoreTest, AttemptsOfABackendAwayAreSentOnceItAnswers) {
    const TestUser user = backend_->create_user("panne.exam@example.fr");
    auto offline = open_offline(user);
    EXPECT_FALSE(offline->loaded());
    LogCapture log;
    ExamAttempt handed;  // the draft of the attempt, handed in
    handed.client_id = "33333333-3333-4333-8333-333333333333";
    handed.exam = "open-a2";
    handed.started_at = "2026-12-22T10:00:00+01:00";
    handed.handed_in = true;
    handed.items.resize(1);
    offline->save_draft(handed);
    try {
        offline->add_attempt(finished(handed.client_id, 24));
        ADD_FAILURE() << "an attempt that did not reach the backend was reported as sent";
    } catch (const ProgressSaveError& error) {
        EXPECT_EQ(log.lines().back().rfind("Erreur lors de l'ajout de l'examen: ", 0), 0u);
        const std::string told = error.what();
        EXPECT_EQ(told.rfind("L'examen n'a pas pu être envoyé au serveur : ", 0), 0u) << told;
        EXPECT_NE(told.find("Il est gardé sur cet ordinateur"), std::string::npos) << told;
    }
    // Shown at once, kept on this computer, the draft gone since the pending file has it.
    EXPECT_EQ(offline->attempts().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(offline->pending_path()));
    EXPECT_FALSE(std::filesystem::exists(offline->draft().path()));
    // A second store offline shows it too, from the pending file.
    EXPECT_EQ(open_offline(user)->attempts().size(), 1u);

    // Once the backend answers, the attempt goes; a copy it already holds is not doubled.
    const std::string pending_text = testing::read_file(offline->pending_path());
    auto online = open(user);
    EXPECT_FALSE(std::filesystem::exists(online->pending_path()));
    ASSERT_EQ(online->attempts().size(), 1u);
    testing::write_file(online->pending_path(), pending_text);
    auto twice = open(user);
    EXPECT_FALSE(std::filesystem::exists(twice->pending_path()));
    EXPECT_EQ(twice->attempts().size(), 1u);
    EXPECT_EQ(rows(user).size(), 1u);
}

TEST_F(RemoteExamStoreTest, RowsThatCannotBeReadAreLeftOutWithALogLine) {
    const TestUser user = backend_->create_user("bizarre.exam@example.fr");
    Json odd = exam_attempt_row(user.id, finished("44444444-4444-4444-8444-444444444444", 25));
    odd["questions"] = Json{{"not", "a list"}};
    const auto inserted =
        testing::http_request("POST", backend_->url() + "/rest/v1/qcm_exam_attempts",
                              backend_->user_headers(user), odd.dump());
    ASSERT_EQ(inserted.status, 201) << inserted.body;
    auto store = open(user);
    store->add_attempt(finished("55555555-5555-4555-8555-555555555555", 26));

    LogCapture log;
    auto reopened = open(user);
    ASSERT_EQ(reopened->attempts().size(), 1u);
    EXPECT_EQ(reopened->attempts()[0].score, 26);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("Examen ignoré dans qcm_exam_attempts : ", 0), 0u)
        << log.lines()[0];
}

}  // namespace
}  // namespace qcm
