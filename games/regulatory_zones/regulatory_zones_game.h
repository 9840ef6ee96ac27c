#pragma once

#include <cstddef>
#include <functional>

#include "games/answer_board_view.h"
#include "games/regulatory_zones/regulatory_zones_rules.h"

namespace qcm::games {

// Ten places, each to be judged "✓ Autorisée" or "✗ Interdite", all shown at once.
class RegulatoryZonesGame : public AnswerBoardView<RegulatoryZonesRules> {
    Q_OBJECT
  public:
    explicit RegulatoryZonesGame(QWidget* parent, std::function<void()> on_back = {});

  private:
    // create_zone_question's own part: the badge, the zone's name and description.
    QBoxLayout* add_card_head(const AnswerCard& card, std::size_t index,
                              const RegulatoryZone& zone) override;
    void add_result_chip(QBoxLayout* head, std::size_t index) override;
    QLabel* make_answer_line(QWidget* block, std::size_t index,
                             const RegulatoryZone& zone) override;
};

}  // namespace qcm::games
