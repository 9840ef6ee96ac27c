// The loader's bookkeeping (log lines, numbering, cache, failure per module) over a client
// that hands back prepared outcomes; the wire itself is covered by the integration tests.
#include <gtest/gtest.h>

#include <map>

#include "data/error_messages.h"
#include "data/log.h"
#include "data/supabase_qcm_loader.h"

namespace {

using qcm::BackendError;
using qcm::Json;
using qcm::SupabaseQCMLoader;

class PreparedClient : public qcm::BackendClient {
  public:
    std::map<std::string, Json> rows;          // category -> rows; absent: no rows
    std::map<std::string, std::string> fails;  // category -> error message
    std::vector<std::string> selected;         // categories asked, in order
    int batches = 0;

    Json select(const std::string& table, const qcm::EqFilters& filters,
                const std::optional<qcm::OrderBy>& order) override {
        EXPECT_EQ(table, "qcm_questions");
        EXPECT_EQ(filters.size(), 1u);
        EXPECT_EQ(filters.at(0).first, "category");
        EXPECT_FALSE(order);
        const std::string& category = filters.at(0).second;
        selected.push_back(category);
        if (fails.count(category))
            throw BackendError(fails[category], 500);
        return rows.count(category) ? rows[category] : Json::array();
    }
    std::vector<qcm::SelectOutcome> select_concurrently(
        const std::vector<qcm::SelectQuery>& queries) override {
        ++batches;
        return BackendClient::select_concurrently(queries);
    }
    Json insert(const std::string&, const Json&) override { throw BackendError("unused"); }
    Json update(const std::string&, const Json&, const qcm::EqFilters&) override {
        throw BackendError("unused");
    }
    Json rpc(const std::string&, const Json&) override { throw BackendError("unused"); }
    Json upsert(const std::string&, const Json&, const std::string&) override {
        throw BackendError("unused");
    }
    qcm::AuthResult sign_in_with_password(const std::string&, const std::string&) override {
        throw BackendError("unused");
    }
    qcm::AuthResult sign_up(const std::string&, const std::string&, const std::string&) override {
        throw BackendError("unused");
    }
    void reset_password_for_email(const std::string&) override { throw BackendError("unused"); }
};

Json questions(const std::string& prefix, int count) {
    Json rows = Json::array();
    for (int i = 1; i <= count; ++i) {
        rows.push_back({{"question", prefix + std::to_string(i)},
                        {"answers", {{{"text", "a"}, {"isCorrect", true}}}}});
    }
    return rows;
}

const std::string M1 = "Module 01 - Réglementation aérienne";
const std::string M3 = "Module 03 - Procédures opérationnelles";
const std::string M6 = "Module 06 - Météorologie";

TEST(LoaderOrder, AllModulesInOneBatchWithSequentialLogsAndRules) {
    auto client = std::make_shared<PreparedClient>();
    client->rows["reglementation-aerienne"] = questions("r", 2);
    client->rows["procedures-operationnelles"] = questions("p", 1);
    client->fails["communication"] = "boom";
    client->rows["navigation"] = questions("n", 1);
    client->rows["meteorologie"] = questions("m", 2);
    client->rows["brouillard"] = questions("b", 1);
    SupabaseQCMLoader loader(client);

    qcm::LogCapture log;
    qcm::ModuleBank bank = loader.load_all_modules();
    EXPECT_EQ(client->batches, 1);
    EXPECT_EQ(client->selected.size(), 13u);

    ASSERT_EQ(bank.size(), 2u);
    EXPECT_EQ(bank.modules()[0].first, M1);
    EXPECT_EQ(bank.modules()[1].first, M6);
    const auto& meteo = *bank.find(M6);
    ASSERT_EQ(meteo.size(), 3u);
    EXPECT_EQ(meteo[2].order, 3);
    EXPECT_EQ(meteo[2].question, "b1\nA\na");

    const std::vector<std::string> module3 = {
        "[Supabase] Chargement du module: " + M3,
        "[Supabase] Catégories: procedures-operationnelles, communication, navigation",
        "[Supabase] procedures-operationnelles: 1 questions",
        "[Error] Erreur lors du chargement du module " + M3 + ": boom",
        "[Supabase] Chargement du module: Module 04 - Mesures d'atténuation des risques au sol",
    };
    auto at = std::find(log.lines().begin(), log.lines().end(), module3[0]);
    ASSERT_NE(at, log.lines().end());
    EXPECT_EQ(std::vector<std::string>(at, at + 5), module3);
    const std::vector<std::string> module6 = {
        "[Supabase] Chargement du module: " + M6,
        "[Supabase] Catégories: meteorologie, metar, brouillard, brises-foehn",
        "[Supabase] meteorologie: 2 questions",
        "[Supabase] metar: 0 questions",
        "[Supabase] brouillard: 1 questions",
        "[Supabase] brises-foehn: 0 questions",
        "[Supabase] Total: 3 questions chargées pour " + M6,
    };
    at = std::find(log.lines().begin(), log.lines().end(), module6[0]);
    ASSERT_NE(at, log.lines().end());
    EXPECT_EQ(std::vector<std::string>(at, at + 7), module6);
    // Two header lines per module, 11 counts (none after the failure), 7 totals, 1 error.
    EXPECT_EQ(log.lines().size(), 8u * 2 + 11 + 7 + 1);
}

TEST(LoaderOrder, CacheEmptyModulesAndRetryAfterFailure) {
    auto client = std::make_shared<PreparedClient>();
    client->rows["reglementation-aerienne"] = questions("r", 1);
    client->fails["communication"] = "indisponible";
    SupabaseQCMLoader loader(client);

    auto first = loader.load_module(M1);
    auto empty = loader.load_module("Module 02 - Limites des performances humaines");
    EXPECT_TRUE(loader.first_error().empty());  // an empty module is no failure
    EXPECT_TRUE(loader.load_module(M3)->empty());
    EXPECT_EQ(client->selected.size(), 4u);  // module 3 stops at its failed second category
    EXPECT_EQ(loader.first_error(), M3 + ": indisponible");

    qcm::LogCapture log;
    EXPECT_EQ(loader.load_module(M1), first);  // the cached list itself
    EXPECT_EQ(loader.load_module("Module 02 - Limites des performances humaines"), empty);
    auto unknown = loader.load_module("Module 99 - Inconnu");
    ASSERT_NE(unknown, nullptr);
    EXPECT_TRUE(unknown->empty());
    EXPECT_EQ(client->selected.size(), 4u);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[Cache] Chargement de " + M1 + " depuis le cache",
                               "[Cache] Chargement de Module 02 - Limites des performances "
                               "humaines depuis le cache",
                               "[Warning] Aucune catégorie trouvée pour le module: Module 99 - "
                               "Inconnu"}));

    // The whole bank now asks only for what is not cached: module 3 again, and modules 4 to 8.
    client->fails.clear();
    client->selected.clear();
    qcm::ModuleBank bank = loader.load_all_modules();
    EXPECT_EQ(client->selected.size(), 13u - 2);
    EXPECT_EQ(bank.size(), 1u);
    EXPECT_EQ(bank.modules()[0].second.get(), first.get());
}

TEST(LoaderOrder, ABatchThatThrowsFailsEveryQueriedModule) {
    class Broken : public PreparedClient {
        std::vector<qcm::SelectOutcome> select_concurrently(
            const std::vector<qcm::SelectQuery>&) override {
            throw BackendError(qcm::with_transport_detail("Serveur introuvable : nulle-part",
                                                          "Could not resolve host: nulle-part"));
        }
    };
    SupabaseQCMLoader loader(std::make_shared<Broken>());
    qcm::LogCapture log;
    EXPECT_TRUE(loader.load_all_modules().empty());
    EXPECT_EQ(log.lines().size(), 8u * 3);
    // The log has curl's words; what a candidate reads has our sentence alone.
    const std::string raw =
        "Serveur introuvable : nulle-part (curl : Could not resolve host: nulle-part)";
    EXPECT_EQ(log.lines()[2], "[Error] Erreur lors du chargement du module " + M1 + ": " + raw);
    EXPECT_EQ(loader.first_error(), M1 + ": " + raw);
    EXPECT_EQ(loader.first_error_message(), "Serveur introuvable : nulle-part");
}

}  // namespace
