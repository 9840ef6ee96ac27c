#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The FSRS-6 scheduler: the memory state of one question after each of its reviews. It follows
// the reference implementation (the npm package ts-fsrs with fuzz off and short-term learning
// steps on), rounding where it rounds, so that both give the same stability, difficulty and due
// date for the same history.
namespace qcm::fsrs {

// Milliseconds since 1970-01-01T00:00:00Z.
using UnixMillis = std::int64_t;

inline constexpr UnixMillis kMillisPerMinute = 60'000;
inline constexpr UnixMillis kMillisPerDay = 86'400'000;

// The grades this application gives: a wrong answer, a right one after the 50/50 joker, a right
// one. Numbered as FSRS numbers them.
enum class Grade : int { again = 1, hard = 2, good = 3 };

enum class State : int { new_card = 0, learning = 1, review = 2, relearning = 3 };

struct Parameters {
    // FSRS-6's published defaults.
    std::array<double, 21> w = {0.212,  1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194,
                                0.001,  1.8722, 0.1666, 0.796,  1.4835, 0.0614, 0.2629,
                                1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542};
    double request_retention = 0.9;
    int maximum_interval = 36500;  // days
    // Same-day steps before a question goes to day-long intervals, in minutes.
    std::vector<int> learning_steps = {1, 10};
    std::vector<int> relearning_steps = {10};
};

// One question's memory. A question never reviewed is State::new_card with zeros.
struct Card {
    State state = State::new_card;
    double stability = 0.0;   // days for the recall probability to fall to 90 %
    double difficulty = 0.0;  // 1 to 10
    UnixMillis due = 0;
    UnixMillis last_review = 0;
    int learning_step = 0;  // position in the (re)learning steps
    int reps = 0;
    int lapses = 0;  // times a question in review was forgotten
};

class Scheduler {
  public:
    explicit Scheduler(Parameters parameters = {});

    // The card after a review at `now`. Reviews come in time order; one dated before the
    // card's last review (two computers' clocks apart) counts as on the same day.
    Card review(const Card& card, UnixMillis now, Grade grade) const;

    const Parameters& parameters() const { return parameters_; }

  private:
    struct Step {
        int minutes = 0;  // 0: no step, the question goes to review
        int next_step = 0;
    };

    double forgetting_curve(double elapsed_days, double stability) const;
    double init_difficulty(int grade) const;
    double next_difficulty(double difficulty, int grade) const;
    double same_day_stability(double s, int grade) const;
    double forget_stability(double s, double d, double r) const;
    double recall_growth(double s, double d, double r) const;
    double recall_stability(double s, double growth, int grade) const;
    int next_interval(double stability) const;
    Step learning_step(const Card& before, int grade) const;
    void apply_learning_steps(const Card& before, Card& next, int grade, State to_state,
                              UnixMillis now) const;

    Parameters parameters_;
    double decay_;
    double factor_;
    double interval_modifier_;
    double easy_difficulty_;
    double exp_w8_;
    double forget_floor_divisor_;
    double same_day_factor_[3];
};

// Whole days between the UTC calendar dates of two instants, as the reference counts them.
long long utc_days_between(UnixMillis earlier, UnixMillis later);

}  // namespace qcm::fsrs
