#include "data/fsrs.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qcm::fsrs {

namespace {

constexpr double kMinStability = 0.001;
constexpr double kMaxStability = 36500.0;
constexpr int kLearningHorizonMinutes = 1440;

// JavaScript's Math.round: to the nearest integer, halves towards +infinity.
double js_round(double x) {
    const double floor = std::floor(x);
    return x - floor >= 0.5 ? floor + 1.0 : floor;
}

// The reference keeps eight decimals after most steps; rounding alike keeps both on the same
// side of every later comparison.
double round8(double x) {
    return js_round(x * 1e8) / 1e8;
}

double clamp(double value, double low, double high) {
    return std::min(std::max(value, low), high);
}

long long floor_div(UnixMillis value, UnixMillis divisor) {
    long long quotient = value / divisor;
    if (value % divisor != 0 && value < 0)
        --quotient;
    return quotient;
}

}  // namespace

long long utc_days_between(UnixMillis earlier, UnixMillis later) {
    return floor_div(later, kMillisPerDay) - floor_div(earlier, kMillisPerDay);
}

Scheduler::Scheduler(Parameters parameters) : parameters_(std::move(parameters)) {
    const auto& w = parameters_.w;
    decay_ = -w[20];
    factor_ = round8(std::exp(std::log(0.9) / decay_) - 1.0);
    interval_modifier_ =
        round8((std::pow(parameters_.request_retention, 1.0 / decay_) - 1.0) / factor_);
    // The reference computes these at every review; they are the same numbers every time.
    easy_difficulty_ = init_difficulty(4);
    exp_w8_ = std::exp(w[8]);
    forget_floor_divisor_ = std::exp(w[17] * w[18]);
    for (int grade = 1; grade <= 3; ++grade)
        same_day_factor_[grade - 1] = std::exp(w[17] * (grade - 3 + w[18]));
}

double Scheduler::forgetting_curve(double elapsed_days, double stability) const {
    return round8(std::pow(1.0 + factor_ * elapsed_days / stability, decay_));
}

double Scheduler::init_difficulty(int grade) const {
    const auto& w = parameters_.w;
    return round8(w[4] - std::exp((grade - 1) * w[5]) + 1.0);
}

double Scheduler::next_difficulty(double difficulty, int grade) const {
    const auto& w = parameters_.w;
    const double delta = -w[6] * (grade - 3);
    const double damped = round8(delta * (10.0 - difficulty) / 9.0);
    const double next = difficulty + damped;
    // Mean reversion towards the difficulty of a first "easy".
    const double reverted = round8(w[7] * easy_difficulty_ + (1.0 - w[7]) * next);
    return clamp(reverted, 1.0, 10.0);
}

double Scheduler::same_day_stability(double s, int grade) const {
    const double increase = std::pow(s, -parameters_.w[19]) * same_day_factor_[grade - 1];
    const double masked = grade >= 2 ? std::max(increase, 1.0) : increase;
    return round8(clamp(s * masked, kMinStability, kMaxStability));
}

double Scheduler::forget_stability(double s, double d, double r) const {
    const auto& w = parameters_.w;
    const double after_fail =
        round8(clamp(w[11] * std::pow(d, -w[12]) * (std::pow(s + 1.0, w[13]) - 1.0) *
                         std::exp((1.0 - r) * w[14]),
                     kMinStability, kMaxStability));
    const double floor = round8(s / forget_floor_divisor_);
    return std::min(std::max(floor, kMinStability), after_fail);
}

// The product's factors in the reference's order, so that "hard" and "good" share it exactly.
double Scheduler::recall_growth(double s, double d, double r) const {
    const auto& w = parameters_.w;
    return exp_w8_ * (11.0 - d) * std::pow(s, -w[9]) * (std::exp((1.0 - r) * w[10]) - 1.0);
}

double Scheduler::recall_stability(double s, double growth, int grade) const {
    const double hard_penalty = grade == 2 ? parameters_.w[15] : 1.0;
    return round8(clamp(s * (1.0 + growth * hard_penalty), kMinStability, kMaxStability));
}

int Scheduler::next_interval(double stability) const {
    const double days = std::max(1.0, js_round(stability * interval_modifier_));
    return static_cast<int>(std::min(days, static_cast<double>(parameters_.maximum_interval)));
}

Scheduler::Step Scheduler::learning_step(const Card& before, int grade) const {
    const bool relearning = before.state == State::relearning || before.state == State::review;
    const std::vector<int>& steps =
        relearning ? parameters_.relearning_steps : parameters_.learning_steps;
    const int count = static_cast<int>(steps.size());
    const int current = std::max(0, before.learning_step);
    if (count == 0 || current >= count)
        return {};
    if (before.state == State::review)
        return grade == 1 ? Step{steps[current], 0} : Step{};
    switch (grade) {
        case 1:
            return {steps[0], 0};
        case 2: {
            const double minutes = count == 1 ? steps[0] * 1.5 : (steps[0] + steps[1]) / 2.0;
            return {static_cast<int>(js_round(minutes)), current};
        }
        default:
            if (current + 1 < count && steps[current + 1] != 0)
                return {steps[current + 1], current + 1};
            return {};
    }
}

void Scheduler::apply_learning_steps(const Card& before, Card& next, int grade, State to_state,
                                     UnixMillis now) const {
    const Step step = learning_step(before, grade);
    const int minutes = std::max(0, step.minutes);
    if (minutes > 0 && minutes < kLearningHorizonMinutes) {
        next.state = to_state;
        next.learning_step = step.next_step;
        next.due = now + minutes * kMillisPerMinute;
        return;
    }
    next.state = State::review;
    if (minutes >= kLearningHorizonMinutes) {
        next.learning_step = step.next_step;
        next.due = now + minutes * kMillisPerMinute;
    } else {
        next.learning_step = 0;
        next.due = now + next_interval(next.stability) * kMillisPerDay;
    }
}

Card Scheduler::review(const Card& card, UnixMillis now, Grade grade) const {
    const int g = static_cast<int>(grade);
    Card next = card;
    next.last_review = now;
    next.reps = card.reps + 1;

    if (card.state == State::new_card) {
        next.difficulty = clamp(init_difficulty(g), 1.0, 10.0);
        next.stability = std::max(parameters_.w[g - 1], 0.1);
        apply_learning_steps(card, next, g, State::learning, now);
        return next;
    }

    const long long elapsed = std::max(0LL, utc_days_between(card.last_review, now));
    const double s = card.stability;
    const double d = card.difficulty;
    const double r = forgetting_curve(static_cast<double>(elapsed), s);
    next.difficulty = next_difficulty(d, g);
    if (elapsed == 0) {
        next.stability = same_day_stability(s, g);  // a second look on the same day
    } else if (grade == Grade::again) {
        next.stability = forget_stability(s, d, r);
    } else {
        next.stability = recall_stability(s, recall_growth(s, d, r), g);
    }
    if (card.state != State::review) {
        apply_learning_steps(card, next, g, card.state, now);
        return next;
    }
    if (grade == Grade::again) {
        next.lapses = card.lapses + 1;
        apply_learning_steps(card, next, g, State::relearning, now);
        return next;
    }

    // "Hard" never lands after "good", and "good" always at least a day after "hard".
    double hard_s = next.stability;
    double good_s = next.stability;
    if (elapsed == 0) {
        (grade == Grade::hard ? good_s : hard_s) =
            same_day_stability(s, grade == Grade::hard ? 3 : 2);
    } else {
        const double growth = recall_growth(s, d, r);
        hard_s = recall_stability(s, growth, 2);
        good_s = recall_stability(s, growth, 3);
    }
    const int hard = next_interval(hard_s);
    const int good = next_interval(good_s);
    const int hard_days = std::min(hard, good);
    const int good_days = std::max(good, hard_days + 1);
    next.state = State::review;
    next.learning_step = 0;
    next.due = now + (grade == Grade::hard ? hard_days : good_days) * kMillisPerDay;
    return next;
}

}  // namespace qcm::fsrs
