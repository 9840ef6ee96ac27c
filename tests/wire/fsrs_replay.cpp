// Our side of the comparison with ts-fsrs: reads review histories as JSON on standard input,
// [{"id": "h0", "reviews": [[unix ms, grade], ...]}, ...], and writes for each the card after every
// review, then the card that the review log's replay gives once every history's reviews are
// shuffled into one log: [{"id": "h0", "steps": [[state, stability, difficulty, due ms, learning
// step], ...], "replayed": [...]}, ...].
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/fsrs.h"
#include "data/review_memory.h"

namespace {

nlohmann::json card_json(const qcm::fsrs::Card& card) {
    return {static_cast<int>(card.state), card.stability, card.difficulty, card.due,
            card.learning_step};
}

}  // namespace

int main() {
    using nlohmann::json;
    const json histories = json::parse(std::cin);
    const qcm::fsrs::Scheduler scheduler;
    json out = json::array();
    std::vector<qcm::ReviewEntry> log;
    for (const json& history : histories) {
        qcm::fsrs::Card card;
        json steps = json::array();
        for (const json& review : history.at("reviews")) {
            const auto at = review.at(0).get<qcm::fsrs::UnixMillis>();
            const auto grade = static_cast<qcm::fsrs::Grade>(review.at(1).get<int>());
            card = scheduler.review(card, at, grade);
            steps.push_back(card_json(card));
            // Client ids in time order within a history, as reviews made one after another.
            char client_id[40];
            std::snprintf(client_id, sizeof client_id, "00000000-0000-4000-8000-%012zu",
                          log.size());
            log.push_back({history.at("id").get<std::string>(), at, grade, client_id});
        }
        out.push_back({{"id", history.at("id")}, {"steps", std::move(steps)}});
    }

    std::shuffle(log.begin(), log.end(), std::mt19937(2026));
    qcm::ReviewMemory memory;
    memory.add_all(log);
    for (json& history : out) {
        const qcm::QuestionMemory* replayed = memory.find(history.at("id").get<std::string>());
        history["replayed"] = replayed ? card_json(replayed->card) : json(nullptr);
    }
    std::cout << out.dump() << '\n';
    return 0;
}
