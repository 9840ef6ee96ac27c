#pragma once

#include <map>
#include <string>
#include <vector>

#include "data/exam_attempt.h"
#include "data/exam_table.h"
#include "data/progress_store.h"

// The chance to pass an exam, estimated from the candidate's own first answers. No Qt here.
//
// Each module's rate of right first answers is a Beta distribution: a prior worth a few
// answers at one in two, plus the module's answers, each weighing half as much as the one
// after it 50 answers later, so that recent answers count more and a long history never
// makes the rate look certain. The exam's score is then the sum, over its draw, of each
// module's questions answered right; the chance is the probability that it reaches the pass
// mark (exact, by convolution of the modules' beta-binomial laws), and the interval the 10th
// to 90th percentiles of that probability over the rates' uncertainty (by simulation with a
// fixed seed, so that the figures do not move between two looks).
namespace qcm {

// Answers of one quiz session or of one module of an exam attempt.
struct AnswerEvidence {
    std::string module;
    int right = 0;
    int asked = 0;
};

inline constexpr int kMinimumAnswers = 20;        // per module the exam draws from
inline constexpr double kRecencyHalfLife = 50.0;  // answers within a module
inline constexpr double kPriorAnswers = 6.0;      // the prior's weight, at one right in two

// One module's answers, weighted by recency.
struct ModuleEvidence {
    long long answers = 0;  // counted as they are
    double right = 0.0;     // weighted
    double wrong = 0.0;     // weighted
};
using EvidenceSummary = std::map<std::string, ModuleEvidence>;

// `history` runs from the oldest answers to the newest.
EvidenceSummary summarize_evidence(const std::vector<AnswerEvidence>& history);

struct ChanceEstimate {
    bool enough = false;
    std::vector<std::string> lacking;  // modules under kMinimumAnswers, in the exam's order
    double chance = 0.0;               // 0 to 1
    double low = 0.0;
    double high = 0.0;
    long long answers = 0;  // over the exam's modules
    // "Chance de réussite estimée : 72 % (entre 61 et 81 %)", or
    // "Pas encore assez de réponses en Météorologie".
    std::string text;
    std::string basis;  // what the figure rests on
};

ChanceEstimate estimate_chance(const ExamDefinition& exam, const EvidenceSummary& evidence);

// The answers of a record's sessions (module, score, total) and of the finished attempts
// (oldest first), merged by time, oldest first. Sessions that cannot be read are left out.
std::vector<AnswerEvidence> exam_evidence(const ProgressRecord& record, SessionOrder order,
                                          const std::vector<FinishedAttempt>& attempts);

}  // namespace qcm
