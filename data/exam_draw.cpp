#include "data/exam_draw.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace qcm {

namespace {

// A question's place in the draw's order: larger comes first. Never asked lately beats every
// attempt's rank; otherwise the older the attempt that last asked it, the sooner it comes.
using Freshness = std::size_t;
constexpr Freshness never_asked = std::numeric_limits<Freshness>::max();

std::unordered_map<std::string, Freshness> freshness_of(
    const std::vector<FinishedAttempt>& history) {
    std::unordered_map<std::string, Freshness> seen;
    const std::size_t remembered = std::min(history.size(), kDrawMemory);
    for (std::size_t age = 0; age < remembered; ++age) {
        const FinishedAttempt& attempt = history[history.size() - 1 - age];
        for (const AttemptAnswer& answer : attempt.questions) seen.emplace(answer.id, age);
    }
    return seen;
}

struct Candidate {
    const QuestionRecord* question;
    std::string id;
    Freshness freshness;
};

}  // namespace

std::string exam_question_id(const std::string& module, const QuestionRecord& record) {
    if (record.id && !record.id->empty())
        return *record.id;
    return module + "#" + std::to_string(record.order);
}

ExamPaper draw_exam(const ExamDefinition& exam, const ModuleBank& bank,
                    const std::vector<FinishedAttempt>& history, RandomSource& random) {
    const auto seen = freshness_of(history);
    std::unordered_set<std::string> taken;

    // Per module of the exam, its candidates best first.
    std::vector<std::vector<Candidate>> queues;
    for (const ExamModuleDraw& draw : exam.draws) {
        std::vector<Candidate> queue;
        if (const QuestionList* questions = bank.find(draw.module)) {
            std::unordered_set<std::string> ids;
            for (const QuestionRecord& question : *questions) {
                std::string id = exam_question_id(draw.module, question);
                if (!ids.insert(id).second)
                    continue;  // a bank listing one question twice still asks it once
                const auto found = seen.find(id);
                queue.push_back(
                    {&question, std::move(id), found == seen.end() ? never_asked : found->second});
            }
        }
        shuffle(queue, random);
        std::stable_sort(queue.begin(), queue.end(), [](const Candidate& a, const Candidate& b) {
            return a.freshness > b.freshness;
        });
        queues.push_back(std::move(queue));
    }

    ExamPaper paper;
    std::vector<std::size_t> next(queues.size(), 0);
    const auto take = [&](std::size_t m) {
        while (next[m] < queues[m].size()) {
            Candidate& candidate = queues[m][next[m]++];
            if (!taken.insert(candidate.id).second)
                continue;
            ExamItem item;
            item.id = std::move(candidate.id);
            item.module = exam.draws[m].module;
            item.question = *candidate.question;
            paper.items.push_back(std::move(item));
            return true;
        }
        return false;
    };
    for (std::size_t m = 0; m < queues.size(); ++m) {
        for (int n = 0; n < exam.draws[m].count && take(m); ++n) {
        }
    }
    // The modules that have more make up for those that have too few, in turn.
    for (bool progress = true;
         progress && paper.items.size() < static_cast<std::size_t>(exam.question_count);) {
        progress = false;
        for (std::size_t m = 0; m < queues.size() &&
                                paper.items.size() < static_cast<std::size_t>(exam.question_count);
             ++m) {
            progress = take(m) || progress;
        }
    }

    shuffle(paper.items, random);
    const int size = static_cast<int>(paper.items.size());
    paper.pass_mark = size >= exam.question_count || exam.question_count == 0
                          ? exam.pass_mark
                          : (exam.pass_mark * size + exam.question_count - 1) / exam.question_count;
    return paper;
}

}  // namespace qcm
