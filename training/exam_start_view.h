#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "data/exam_estimate.h"

namespace qcm {

struct ExamDefinition;
struct FinishedAttempt;

// The exams as cards (what each asks, in how long, how many right answers pass, the last
// results and the estimated chance to pass, and "Commencer"), the attempt left unfinished if
// there is one, and the history of the latest attempts with a small chart.
class ExamStartView : public QWidget {
    Q_OBJECT
  public:
    struct Card {
        const ExamDefinition* exam;
        std::vector<const FinishedAttempt*> recent;  // newest first, at most three
        ChanceEstimate estimate;
    };
    struct Actions {
        std::function<void(const std::string&)> start;  // an exam's key
        std::function<void()> resume;
        std::function<void()> discard;
    };

    // `history`: the latest attempts, newest first; `resume_text`: the unfinished attempt.
    ExamStartView(QWidget* parent, const std::vector<Card>& cards,
                  const std::vector<const FinishedAttempt*>& history,
                  std::optional<std::string> resume_text, Actions actions);

  private:
    QWidget* make_card(QWidget* parent, const Card& card);
    QWidget* make_history(QWidget* parent, const std::vector<const FinishedAttempt*>& history);

    Actions actions_;
};

// How many attempts the history shows, and the cards' latest results.
inline constexpr std::size_t exam_history_length = 10;
inline constexpr std::size_t exam_card_results = 3;

}  // namespace qcm
