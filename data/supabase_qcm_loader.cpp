#include "data/supabase_qcm_loader.h"

#include <stdexcept>

#include "data/curl_backend_client.h"
#include "data/env_file.h"
#include "data/error_messages.h"
#include "data/log.h"

namespace qcm {
namespace {

constexpr const char* kQuestionsTable = "qcm_questions";

[[noreturn]] void malformed(std::size_t row_number, const std::string& what) {
    throw std::runtime_error("question " + std::to_string(row_number) + " de la liste : " + what);
}

std::string join(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty())
            out += separator;
        out += item;
    }
    return out;
}

std::shared_ptr<BackendClient> client_from_environment() {
    load_default_env_file();
    auto url = env_value("SUPABASE_URL");
    auto key = env_value("SUPABASE_ANON_KEY");
    if (!url || !key) {
        throw std::runtime_error(
            "SUPABASE_URL et SUPABASE_ANON_KEY doivent être définis dans .env");
    }
    return std::make_shared<CurlBackendClient>(*url, *key);
}

QuestionRecord convert_row(const Json& row, std::size_t number) {
    if (!row.is_object())
        malformed(number, "la ligne n'est pas un objet");
    auto question = row.find("question");
    if (question == row.end())
        malformed(number, "le champ « question » est absent");
    if (!question->is_string())
        malformed(number, "le champ « question » n'est pas un texte");

    const Json no_options = Json::array();
    const Json* options = &no_options;
    if (auto answers = row.find("answers"); answers != row.end() && !answers->is_null()) {
        if (!answers->is_array())
            malformed(number, "le champ « answers » n'est pas une liste");
        options = &*answers;
    }

    QuestionRecord record;
    record.order = static_cast<int>(number);
    record.question = question->get<std::string>();
    record.answers.push_back({});  // the composed text, filled below
    bool flagged = false;
    for (std::size_t i = 0; i < options->size(); ++i) {
        const Json& option = (*options)[i];
        const std::string where = "option " + std::to_string(i + 1);
        if (!option.is_object())
            malformed(number, where + " n'est pas un objet");
        auto text = option.find("text");
        if (text == option.end())
            malformed(number, where + " sans champ « text »");
        if (!text->is_string())
            malformed(number, where + " : « text » n'est pas un texte");
        bool correct = false;
        // Only a real boolean decides: a "true" text or a 1 would silently change the answer key.
        if (auto flag = option.find("isCorrect"); flag != option.end() && !flag->is_null()) {
            if (!flag->is_boolean())
                malformed(number, where + " : « isCorrect » n'est pas un booléen");
            correct = flag->get<bool>();
        }
        const int index = static_cast<int>(i) + 2;
        if (correct && !flagged) {
            record.correct_answer_index = index;
            flagged = true;
        }
        if (i < 5) {
            record.question +=
                "\n" + std::string(1, static_cast<char>('A' + i)) + "\n" + text->get<std::string>();
        }
        record.answers.push_back({text->get<std::string>(), index, correct});
    }
    record.answers.front() = {record.question, 1, false};

    if (auto explanation = row.find("explanation"); explanation == row.end()) {
        record.explanation = std::string();
    } else if (explanation->is_string()) {
        record.explanation = explanation->get<std::string>();
    } else if (!explanation->is_null()) {
        malformed(number, "le champ « explanation » n'est pas un texte");
    }
    if (auto source = row.find("source"); source != row.end() && !source->is_null()) {
        if (!source->is_string())
            malformed(number, "le champ « source » n'est pas un texte");
        record.source = source->get<std::string>();
    }
    // The backend's own bigint `id` is the row's key there; the bank's stable id travels apart.
    if (auto id = row.find("question_id"); id != row.end() && !id->is_null()) {
        if (!id->is_string())
            malformed(number, "le champ « question_id » n'est pas un texte");
        record.id = id->get<std::string>();
    }
    // Kept as given: the figure is looked up by id only through the figures folder's checks.
    if (auto figure = row.find("figure"); figure != row.end() && !figure->is_null()) {
        if (!figure->is_string())
            malformed(number, "le champ « figure » n'est pas un texte");
        record.figure = figure->get<std::string>();
    }
    return record;
}

}  // namespace

const SupabaseQCMLoader::ModuleMapping SupabaseQCMLoader::MODULE_MAPPING = {
    {"Module 01 - Réglementation aérienne", {"reglementation-aerienne"}},
    {"Module 02 - Limites des performances humaines", {"performance-humaine"}},
    {"Module 03 - Procédures opérationnelles",
     {"procedures-operationnelles", "communication", "navigation"}},
    {"Module 04 - Mesures d'atténuation des risques au sol", {"mesures-attenuation-sol"}},
    {"Module 05 - Connaissances générales en matière d'UAS", {"connaissances-uas"}},
    {"Module 06 - Météorologie", {"meteorologie", "metar", "brouillard", "brises-foehn"}},
    {"Module 07 - Performances de vol de l'UAS", {"performances-vol-uas"}},
    {"Module 08 - Mesures d'atténuation des risques en vol", {"mesures-attenuation"}},
};

SupabaseQCMLoader::SupabaseQCMLoader() : client_(client_from_environment()) {}

SupabaseQCMLoader::SupabaseQCMLoader(std::shared_ptr<BackendClient> client)
    : client_(std::move(client)) {
    if (!client_)
        throw std::invalid_argument("SupabaseQCMLoader: client nul");
}

std::vector<std::string> SupabaseQCMLoader::get_categories_for_module(
    const std::string& module_name) const {
    for (const auto& [name, categories] : MODULE_MAPPING) {
        if (name == module_name)
            return categories;
    }
    return {};
}

QuestionList SupabaseQCMLoader::convert_to_local_format(const Json& rows) {
    if (!rows.is_array())
        throw std::runtime_error("la réponse n'est pas une liste de questions");
    QuestionList questions;
    questions.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) questions.push_back(convert_row(rows[i], i + 1));
    return questions;
}

std::shared_ptr<const QuestionList> SupabaseQCMLoader::cached(
    const std::string& module_name) const {
    auto it = cache_.find(module_name);
    if (it == cache_.end())
        return nullptr;
    log_line("[Cache] Chargement de " + module_name + " depuis le cache");
    return it->second;
}

std::shared_ptr<const QuestionList> SupabaseQCMLoader::load_from(
    const std::string& module_name, const std::vector<std::string>& categories,
    const CategoryRows& rows_of) {
    log_line("[Supabase] Chargement du module: " + module_name);
    log_line("[Supabase] Catégories: " + join(categories, ", "));
    try {
        Json all_rows = Json::array();
        for (std::size_t i = 0; i < categories.size(); ++i) {
            Json rows = rows_of(i);
            if (!rows.is_array())
                throw BackendError("la réponse n'est pas une liste de questions");
            for (auto& row : rows) all_rows.push_back(std::move(row));
            log_line("[Supabase] " + categories[i] + ": " + std::to_string(rows.size()) +
                     " questions");
        }
        auto questions = std::make_shared<const QuestionList>(convert_to_local_format(all_rows));
        cache_[module_name] = questions;
        log_line("[Supabase] Total: " + std::to_string(questions->size()) +
                 " questions chargées pour " + module_name);
        return questions;
    } catch (const std::exception& error) {
        log_line("[Error] Erreur lors du chargement du module " + module_name + ": " +
                 error.what());
        if (first_error_.empty()) {
            first_error_ = module_name + ": " + error.what();
            first_error_message_ = french_error_message(error);
        }
        return std::make_shared<const QuestionList>();
    }
}

std::shared_ptr<const QuestionList> SupabaseQCMLoader::load_module(const std::string& module_name) {
    if (auto hit = cached(module_name))
        return hit;
    const auto categories = get_categories_for_module(module_name);
    if (categories.empty()) {
        log_line("[Warning] Aucune catégorie trouvée pour le module: " + module_name);
        return std::make_shared<const QuestionList>();
    }
    return load_from(module_name, categories, [&](std::size_t i) {
        return client_->select(kQuestionsTable, {{"category", categories[i]}});
    });
}

ModuleBank SupabaseQCMLoader::load_all_modules() {
    // One query per category of every module not yet cached, sent together; the answers are
    // then taken module by module in mapping order, as if they had been read one at a time.
    std::vector<SelectQuery> queries;
    std::vector<std::size_t> first_query(MODULE_MAPPING.size());
    for (std::size_t m = 0; m < MODULE_MAPPING.size(); ++m) {
        first_query[m] = queries.size();
        if (cache_.count(MODULE_MAPPING[m].first))
            continue;
        for (const auto& category : MODULE_MAPPING[m].second) {
            queries.push_back({kQuestionsTable, {{"category", category}}, std::nullopt});
        }
    }
    std::vector<SelectOutcome> outcomes;
    if (!queries.empty()) {
        std::string failure = "réponse incomplète du serveur";
        try {
            outcomes = client_->select_concurrently(queries);
        } catch (const std::exception& error) {
            failure = error.what();
            outcomes.clear();
        }
        if (outcomes.size() != queries.size()) {
            outcomes.assign(queries.size(), SelectOutcome{Json::array(), BackendError(failure)});
        }
    }

    ModuleBank bank;
    for (std::size_t m = 0; m < MODULE_MAPPING.size(); ++m) {
        const auto& [name, categories] = MODULE_MAPPING[m];
        auto questions = cached(name);
        if (!questions) {
            questions = load_from(name, categories, [&, m](std::size_t i) {
                SelectOutcome& outcome = outcomes[first_query[m] + i];
                if (outcome.error)
                    throw *outcome.error;
                return std::move(outcome.rows);
            });
        }
        if (!questions->empty())
            bank.add(name, questions);
    }
    return bank;
}

}  // namespace qcm
