#include "real_history.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

#include "data/progress_rules.h"
#include "data/progress_store.h"
#include "data/supabase_qcm_loader.h"

namespace qcm::bench {

namespace {

Json read_rows(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("banque introuvable : " + path);
    std::ostringstream text;
    text << in.rdbuf();
    Json rows = Json::parse(text.str());
    // The backend serves the bank's id as question_id.
    for (Json& row : rows) {
        if (auto id = row.find("id"); id != row.end()) {
            row["question_id"] = *id;
            row.erase("id");
        }
    }
    return rows;
}

}  // namespace

ModuleBank read_bank(const std::string& bank_dir) {
    ModuleBank bank;
    for (const auto& [module, categories] : SupabaseQCMLoader::MODULE_MAPPING) {
        Json rows = Json::array();
        for (const std::string& category : categories) {
            for (Json& row : read_rows(bank_dir + "/" + category + ".json"))
                rows.push_back(std::move(row));
        }
        auto questions =
            std::make_shared<const QuestionList>(SupabaseQCMLoader::convert_to_local_format(rows));
        if (!questions->empty())
            bank.add(module, std::move(questions));
    }
    return bank;
}

Json real_history(const ModuleBank& bank, int sessions, int mistakes) {
    std::mt19937 random(20250314);
    Json record = default_progress_record();
    Json& rows = record["sessions"];
    Json& stats_by_module = record["stats_by_module"];
    long long total_questions = 0;
    long long total_correct = 0;
    // One session a day or so, from a fixed day, with the microseconds a real clock gives.
    auto date = std::chrono::system_clock::time_point(std::chrono::seconds(1735725600));
    for (int s = 0; s < sessions; ++s) {
        const auto& [module, list] = bank.modules()[static_cast<std::size_t>(s) % bank.size()];
        // A quiz is the whole module, in a shuffled order.
        const int total = static_cast<int>(list->size());
        const int wrong = std::min(mistakes, total);
        const int score = total - wrong;
        const double time_spent = 180.0 + static_cast<double>(random() % 600000) / 1000.0;
        Json mistake_rows = Json::array();
        for (int m = 0; m < wrong; ++m) {
            const auto position = static_cast<int>(random() % list->size());
            const QuestionRecord& question = (*list)[random() % list->size()];
            mistake_rows.push_back(to_json(MistakeEntry{module, position, question}));
        }
        date += std::chrono::hours(20) + std::chrono::microseconds(random() % 86400000000ULL);
        rows.push_back(session_row("date", iso_local_time(date), module, score, total, time_spent,
                                   std::move(mistake_rows)));

        Json& entry = stats_by_module[module];
        const ModuleStats before =
            entry.is_object() ? module_stats_from(entry, UnreadableFigure::zero) : ModuleStats{};
        entry = to_json(after_session(before, score, total, time_spent));
        total_questions = add_counts(total_questions, total);
        total_correct = add_counts(total_correct, score);
    }
    record["total_questions"] = total_questions;
    record["total_correct"] = total_correct;
    return record;
}

}  // namespace qcm::bench
