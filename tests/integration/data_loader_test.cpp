// SupabaseQCMLoader against a real qcm-backend seeded with fixture banks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

#include "data/curl_backend_client.h"
#include "data/log.h"
#include "data/question_json.h"
#include "data/supabase_qcm_loader.h"
#include "support/backend_process.h"

namespace {

using qcm::Json;
using qcm::SupabaseQCMLoader;
using qcm::testing::BackendOptions;
using qcm::testing::BackendProcess;

const std::string M1 = "Module 01 - Réglementation aérienne";
const std::string M2 = "Module 02 - Limites des performances humaines";
const std::string M3 = "Module 03 - Procédures opérationnelles";

std::shared_ptr<qcm::CurlBackendClient> client_for(const BackendProcess& backend) {
    return std::make_shared<qcm::CurlBackendClient>(backend.url(), backend.anon_key());
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

TEST(LoaderBackend, LoadsTheWholeSampleBankThenServesItFromTheCache) {
    BackendProcess backend;
    auto client = client_for(backend);
    SupabaseQCMLoader loader(client);

    qcm::LogCapture log;
    qcm::ModuleBank bank = loader.load_all_modules();

    std::vector<std::string> expected_log;
    ASSERT_EQ(bank.size(), SupabaseQCMLoader::MODULE_MAPPING.size());
    for (std::size_t m = 0; m < bank.size(); ++m) {
        const auto& [name, categories] = SupabaseQCMLoader::MODULE_MAPPING[m];
        EXPECT_EQ(bank.modules()[m].first, name);
        expected_log.push_back("[Supabase] Chargement du module: " + name);
        expected_log.push_back("[Supabase] Catégories: " + joined(categories));
        Json rows = Json::array();
        for (const auto& category : categories) {
            expected_log.push_back("[Supabase] " + category + ": 3 questions");
            for (auto& row : client->select("qcm_questions", {{"category", category}})) {
                rows.push_back(row);
            }
        }
        expected_log.push_back("[Supabase] Total: " + std::to_string(3 * categories.size()) +
                               " questions chargées pour " + name);
        // Same numbering and content as converting the rows read one category at a time.
        const auto& questions = *bank.modules()[m].second;
        const auto direct = SupabaseQCMLoader::convert_to_local_format(rows);
        ASSERT_EQ(questions.size(), direct.size());
        for (std::size_t i = 0; i < direct.size(); ++i) {
            EXPECT_EQ(questions[i].order, static_cast<int>(i) + 1);
            EXPECT_EQ(qcm::to_json(questions[i]), qcm::to_json(direct[i]));
        }
    }
    EXPECT_EQ(log.lines(), expected_log);

    // The backend gone, every module still comes from the cache, as the same lists.
    backend.stop();
    qcm::LogCapture again;
    EXPECT_EQ(loader.load_module(M1).get(), bank.find(M1));
    qcm::ModuleBank second = loader.load_all_modules();
    ASSERT_EQ(second.size(), bank.size());
    EXPECT_EQ(second.modules()[5].second, bank.modules()[5].second);
    EXPECT_EQ(again.lines().size(), 1 + bank.size());
    EXPECT_EQ(again.lines()[0], "[Cache] Chargement de " + M1 + " depuis le cache");
}

TEST(LoaderBackend, EdgeCasesOfTheBank) {
    BackendProcess backend(BackendOptions{QCM_LOADER_FIXTURES "/edge", false, 0, {}, {}});
    auto client = client_for(backend);
    SupabaseQCMLoader loader(client);
    qcm::LogCapture log;
    qcm::ModuleBank bank = loader.load_all_modules();

    ASSERT_EQ(bank.size(), 2u);
    EXPECT_EQ(bank.modules()[0].first, M1);
    EXPECT_EQ(bank.modules()[1].first, M3);

    const auto& m1 = *bank.find(M1);
    ASSERT_EQ(m1.size(), 4u);
    EXPECT_EQ(m1[0].question, "Six options ?\nA\n1\nB\n2\nC\n3\nD\n4\nE\n5");
    ASSERT_EQ(m1[0].answers.size(), 7u);
    EXPECT_EQ(m1[0].answers[6].answer, "6");
    EXPECT_EQ(m1[0].correct_answer_index, 7);
    EXPECT_EQ(m1[0].explanation, "La sixième.");

    EXPECT_EQ(m1[1].question, "Aucune option ?");
    EXPECT_EQ(m1[1].answers.size(), 1u);
    EXPECT_EQ(m1[1].correct_answer_index, 2);
    EXPECT_EQ(m1[1].explanation, std::nullopt);

    EXPECT_FALSE(m1[2].answers[1].correct);  // isCorrect absent
    EXPECT_TRUE(m1[2].answers[2].correct);
    EXPECT_TRUE(m1[2].answers[3].correct);
    EXPECT_EQ(m1[2].correct_answer_index, 3);

    EXPECT_EQ(m1[3].question,
              "Météo ✈️ « accentuée » 🌧 – çà et là ?\nA\nBrume sèche "
              "☀\nB\nŒil-de-bœuf");
    EXPECT_EQ(m1[3].explanation, "");
    EXPECT_EQ(qcm::to_json(m1[3])["explanation"], "");
    EXPECT_EQ(qcm::to_json(m1[1])["explanation"], nullptr);

    const auto& m3 = *bank.find(M3);
    ASSERT_EQ(m3.size(), 3u);
    EXPECT_EQ(m3[2].question, "N1\nA\nz");
    EXPECT_EQ(m3[2].order, 3);

    auto line = [&](const std::string& text) {
        return std::count(log.lines().begin(), log.lines().end(), text);
    };
    EXPECT_EQ(line("[Supabase] communication: 0 questions"), 1);
    EXPECT_EQ(line("[Supabase] performance-humaine: 0 questions"), 1);
    EXPECT_EQ(line("[Supabase] Total: 0 questions chargées pour " + M2), 1);
    EXPECT_EQ(line("[Supabase] Total: 3 questions chargées pour " + M3), 1);

    // A module that loaded empty is cached too.
    qcm::LogCapture cached;
    EXPECT_TRUE(loader.load_module(M2)->empty());
    EXPECT_EQ(cached.lines(),
              std::vector<std::string>{"[Cache] Chargement de " + M2 + " depuis le cache"});

    // A category value with URL-significant characters selects exactly its rows.
    const std::string special = "spécial & co+1,(2)'3";
    Json rows = client->select("qcm_questions", {{"category", special}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["category"], special);
    EXPECT_TRUE(client->select("qcm_questions", {{"category", "spécial   co 1,(2)'3"}}).empty());
}

// The bank file's "id" reaches the local format through the backend's question_id, and its
// "figure" through figure; a question without them (the fixture banks have none) gets none, and
// writes neither.
TEST(LoaderBackend, KeepsTheStableIdAndTheFigureOfTheBankFile) {
    qcm::testing::TempDir bank;
    std::ofstream(bank.path() + "/metar.json")
        << R"([{"id":"metar-001","question":"Avec ?","answers":[{"text":"a","isCorrect":true}],)"
           R"("figure":"metar-carte-01"},)"
           R"({"question":"Sans ?","answers":[{"text":"b","isCorrect":true}]}])";
    BackendOptions options;
    options.bank_dir = bank.path();
    BackendProcess backend(options);
    SupabaseQCMLoader loader(client_for(backend));
    qcm::LogCapture log;
    const auto questions = loader.load_module("Module 06 - Météorologie");
    ASSERT_EQ(questions->size(), 2u);
    EXPECT_EQ((*questions)[0].id, "metar-001");
    EXPECT_EQ((*questions)[0].figure, "metar-carte-01");
    EXPECT_EQ(qcm::to_json((*questions)[0]).back(), "metar-carte-01");
    EXPECT_EQ((*questions)[1].id, std::nullopt);
    EXPECT_EQ((*questions)[1].figure, std::nullopt);
    EXPECT_FALSE(qcm::to_json((*questions)[1]).contains("id"));
    EXPECT_FALSE(qcm::to_json((*questions)[1]).contains("figure"));
}

TEST(LoaderBackend, DefaultConstructorReadsTheEnvironment) {
    BackendProcess backend;
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* name : {"SUPABASE_URL", "SUPABASE_ANON_KEY"}) {
        const char* value = std::getenv(name);
        saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    setenv("SUPABASE_URL", backend.url().c_str(), 1);
    setenv("SUPABASE_ANON_KEY", backend.anon_key().c_str(), 1);
    {
        SupabaseQCMLoader loader;
        qcm::LogCapture log;
        EXPECT_EQ(loader.load_all_modules().size(), 8u);
    }
    for (const auto& [name, value] : saved) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

}  // namespace
