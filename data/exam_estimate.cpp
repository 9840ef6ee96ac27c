#include "data/exam_estimate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <optional>
#include <random>
#include <unordered_map>
#include <utility>

#include "data/json_number.h"
#include "data/progress_report.h"

namespace qcm {

namespace {

constexpr int simulation_draws = 400;
constexpr std::uint64_t simulation_seed = 0x5eed2024;

// Beta(alpha, beta) of one module and the number of its questions in the exam.
struct ModuleLaw {
    double alpha;
    double beta;
    int questions;
};

// log of C(n, k) B(k + a, n - k + b) / B(a, b): the beta-binomial law.
std::vector<double> beta_binomial(int n, double a, double b) {
    std::vector<double> law(static_cast<std::size_t>(n) + 1);
    const double log_norm = std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b);
    for (int k = 0; k <= n; ++k) {
        const double log_choose =
            std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0);
        const double log_beta =
            std::lgamma(k + a) + std::lgamma(n - k + b) - std::lgamma(n + a + b);
        law[static_cast<std::size_t>(k)] = std::exp(log_choose + log_beta - log_norm);
    }
    return law;
}

std::vector<double> binomial(int n, double p) {
    std::vector<double> law(static_cast<std::size_t>(n) + 1, 0.0);
    law[0] = 1.0;
    for (int trial = 0; trial < n; ++trial) {
        for (int k = trial + 1; k > 0; --k) {
            const auto at = static_cast<std::size_t>(k);
            law[at] = law[at] * (1.0 - p) + law[at - 1] * p;
        }
        law[0] *= 1.0 - p;
    }
    return law;
}

std::vector<double> convolve(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> sum(a.size() + b.size() - 1, 0.0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == 0.0)
            continue;
        for (std::size_t j = 0; j < b.size(); ++j) sum[i + j] += a[i] * b[j];
    }
    return sum;
}

double at_least(const std::vector<double>& law, int mark) {
    double total = 0.0;
    for (std::size_t k = static_cast<std::size_t>(std::max(mark, 0)); k < law.size(); ++k)
        total += law[k];
    return std::clamp(total, 0.0, 1.0);
}

double beta_sample(std::mt19937_64& engine, double a, double b) {
    const double x = std::gamma_distribution<double>(a, 1.0)(engine);
    const double y = std::gamma_distribution<double>(b, 1.0)(engine);
    return x + y > 0 ? x / (x + y) : 0.5;
}

// Whole percent for display, never 0 nor 100: no estimate is that sure.
int shown_percent(double fraction) {
    return std::clamp(static_cast<int>(std::lround(fraction * 100)), 1, 99);
}

std::string lacking_text(const std::vector<std::string>& lacking) {
    std::string text = "Pas encore assez de réponses en " + module_title(lacking.front());
    if (lacking.size() == 2)
        text += " et en " + module_title(lacking[1]);
    else if (lacking.size() > 2)
        text += " et dans " + std::to_string(lacking.size() - 1) + " autres modules";
    return text;
}

struct Timed {
    std::optional<std::time_t> at;
    std::vector<AnswerEvidence> answers;
};

std::optional<AnswerEvidence> session_evidence(const Json& session) {
    if (!session.is_object())
        return std::nullopt;
    const auto module = session.find("module");
    const auto score = session.find("score");
    const auto total = session.find("total");
    if (module == session.end() || !module->is_string() || score == session.end() ||
        total == session.end())
        return std::nullopt;
    const std::optional<long long> right = json_integer(*score);
    const std::optional<long long> asked = json_integer(*total);
    if (!right || !asked || *asked <= 0 || *asked > 100000 || *right < 0 || *right > *asked)
        return std::nullopt;
    return AnswerEvidence{module->get<std::string>(), static_cast<int>(*right),
                          static_cast<int>(*asked)};
}

std::optional<std::time_t> session_time(const Json& session) {
    for (const char* key : {"date", "created_at"}) {
        const auto found = session.find(key);
        if (found != session.end() && found->is_string())
            return stored_time_seconds(found->get<std::string>());
    }
    return std::nullopt;
}

}  // namespace

EvidenceSummary summarize_evidence(const std::vector<AnswerEvidence>& history) {
    // Newest first: an answer's weight halves with every kRecencyHalfLife answers of its module
    // that came after it. A session's answers follow one another, so its weight is a geometric
    // sum, shared between right and wrong by its rate.
    const double ratio = std::pow(0.5, 1.0 / kRecencyHalfLife);
    struct Running {
        ModuleEvidence evidence;
        double weight = 1.0;  // of the next (older) answer
    };
    std::unordered_map<std::string, Running> running;
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
        if (it->asked <= 0 || it->right < 0 || it->right > it->asked)
            continue;
        Running& module = running[it->module];
        const double power = std::pow(ratio, it->asked);
        const double weight = module.weight * (1.0 - power) / (1.0 - ratio);
        const double rate = static_cast<double>(it->right) / it->asked;
        module.evidence.answers += it->asked;
        module.evidence.right += weight * rate;
        module.evidence.wrong += weight * (1.0 - rate);
        module.weight *= power;
    }
    EvidenceSummary summary;
    for (auto& [module, run] : running) summary.emplace(module, run.evidence);
    return summary;
}

ChanceEstimate estimate_chance(const ExamDefinition& exam, const EvidenceSummary& evidence) {
    ChanceEstimate estimate;
    std::vector<ModuleLaw> laws;
    for (const ExamModuleDraw& draw : exam.draws) {
        const auto found = evidence.find(draw.module);
        const ModuleEvidence module = found == evidence.end() ? ModuleEvidence{} : found->second;
        estimate.answers += module.answers;
        if (module.answers < kMinimumAnswers)
            estimate.lacking.push_back(draw.module);
        laws.push_back(
            {kPriorAnswers / 2 + module.right, kPriorAnswers / 2 + module.wrong, draw.count});
    }
    const std::string answers = std::to_string(estimate.answers);
    if (!estimate.lacking.empty()) {
        estimate.text = lacking_text(estimate.lacking);
        estimate.basis = "Il faut au moins " + std::to_string(kMinimumAnswers) +
                         " réponses dans chaque module de l'examen.";
        return estimate;
    }
    estimate.enough = true;

    std::vector<double> predicted{1.0};
    for (const ModuleLaw& law : laws)
        predicted = convolve(predicted, beta_binomial(law.questions, law.alpha, law.beta));
    estimate.chance = at_least(predicted, exam.pass_mark);

    std::mt19937_64 engine(simulation_seed);
    std::vector<double> chances;
    chances.reserve(simulation_draws);
    for (int draw = 0; draw < simulation_draws; ++draw) {
        std::vector<double> score{1.0};
        for (const ModuleLaw& law : laws)
            score =
                convolve(score, binomial(law.questions, beta_sample(engine, law.alpha, law.beta)));
        chances.push_back(at_least(score, exam.pass_mark));
    }
    std::sort(chances.begin(), chances.end());
    const auto percentile = [&](double q) {
        return chances[static_cast<std::size_t>(q * (chances.size() - 1) + 0.5)];
    };
    estimate.low = std::min(percentile(0.1), estimate.chance);
    estimate.high = std::max(percentile(0.9), estimate.chance);

    estimate.text =
        "Chance de réussite estimée : " + std::to_string(shown_percent(estimate.chance)) +
        " % (entre " + std::to_string(shown_percent(estimate.low)) + " et " +
        std::to_string(shown_percent(estimate.high)) + " %)";
    estimate.basis = "D'après vos " + answers +
                     " premières réponses (quiz et examens blancs) dans ses modules, les plus "
                     "récentes comptant davantage.";
    return estimate;
}

std::vector<AnswerEvidence> exam_evidence(const ProgressRecord& record, SessionOrder order,
                                          const std::vector<FinishedAttempt>& attempts) {
    std::vector<Timed> sessions;
    const auto list = record.find("sessions");
    if (list != record.end() && list->is_array()) {
        sessions.reserve(list->size());
        for (const Json& session : *list) {
            if (auto answers = session_evidence(session))
                sessions.push_back({session_time(session), {std::move(*answers)}});
        }
        if (order == SessionOrder::newest_first)
            std::reverse(sessions.begin(), sessions.end());
    }
    std::vector<Timed> exams;
    exams.reserve(attempts.size());
    for (const FinishedAttempt& attempt : attempts) {
        Timed timed{stored_time_seconds(attempt.started_at), {}};
        for (const AttemptModule& m : attempt.modules)
            timed.answers.push_back({m.module, m.right, m.asked});
        exams.push_back(std::move(timed));
    }

    // Both lists run oldest first; a time that cannot be read keeps its place in its own list.
    std::vector<AnswerEvidence> merged;
    std::size_t s = 0, e = 0;
    const auto append = [&merged](Timed& timed) {
        for (AnswerEvidence& answer : timed.answers) merged.push_back(std::move(answer));
    };
    while (s < sessions.size() || e < exams.size()) {
        const bool session_first =
            e == exams.size() || (s < sessions.size() && (!sessions[s].at || !exams[e].at ||
                                                          *sessions[s].at <= *exams[e].at));
        append(session_first ? sessions[s++] : exams[e++]);
    }
    return merged;
}

}  // namespace qcm
