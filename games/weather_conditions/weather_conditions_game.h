#pragma once

#include <cstddef>
#include <functional>

#include "games/answer_board_view.h"
#include "games/weather_conditions/weather_conditions_rules.h"

namespace qcm::games {

// Ten weather situations, each to be judged "✓ Vol autorisé" or "✗ Vol interdit".
class WeatherConditionsGame : public AnswerBoardView<WeatherConditionsRules> {
    Q_OBJECT
  public:
    explicit WeatherConditionsGame(QWidget* parent, std::function<void()> on_back = {});

  private:
    // create_scenario_card's own part: the coloured strip (badge, title), then the conditions.
    QBoxLayout* add_card_head(const AnswerCard& card, std::size_t index,
                              const WeatherScenario& scenario) override;
    void add_result_chip(QBoxLayout* head, std::size_t index) override;
    QLabel* make_answer_line(QWidget* block, std::size_t index,
                             const WeatherScenario& scenario) override;
};

}  // namespace qcm::games
