#include "games/weather_conditions/weather_conditions_game.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "games/game_widgets.h"
#include "games/weather_conditions/conditions_grid.h"
#include "ui/palette.h"
#include "ui/widgets.h"

namespace qcm::games {

namespace {

const auto left = Qt::AlignLeft | Qt::AlignVCenter;

QString number(std::size_t index) {
    return QString::number(index);
}

QString decision(bool safe) {
    return safe ? QStringLiteral("✓ Vol autorisé") : QStringLiteral("✗ Vol interdit");
}

}  // namespace

WeatherConditionsGame::WeatherConditionsGame(QWidget* parent, std::function<void()> on_back)
    : AnswerBoardView(parent, on_back,
                      {{palette::weather_header, QStringLiteral("🌦 Conditions Météo"),
                        QStringLiteral("Évaluez si les conditions permettent le vol"),
                        palette::weather_subtitle, &weather_verdicts()},
                       "scenarios_container",
                       "scenario_card_",
                       15,
                       decision(true),
                       decision(false),
                       310}) {
    setObjectName(QStringLiteral("weather_conditions_game"));
    reset_game();
}

QBoxLayout* WeatherConditionsGame::add_card_head(const AnswerCard& card, std::size_t index,
                                                 const WeatherScenario& scenario) {
    QFrame* strip =
        ui::make_frame(card.frame, ui::FrameOptions().colored(palette::blue).rounded(15));
    auto* head = new QHBoxLayout(strip);
    head->setContentsMargins(15, 10, 15, 10);
    head->setSpacing(12);
    QLabel* badge =
        make_badge(strip, QStringLiteral("#") + number(index + 1), palette::light_box, 35, 14);
    ui::set_label_color(badge, on_light_box);
    badge->setObjectName(QStringLiteral("badge_") + number(index));
    head->addWidget(badge);
    QLabel* title =
        ui::make_label(strip, qt(scenario.title),
                       ui::LabelOptions().sized(20, true).colored(palette::on_color).aligned(left));
    title->setObjectName(QStringLiteral("scenario_title_") + number(index));
    head->addWidget(title, 1);
    card.body->addWidget(strip);

    ConditionsGrid::Conditions conditions;
    for (const auto& [name, value] : scenario.conditions) {
        conditions.push_back({qt(name), qt(value)});
    }
    auto* grid = new ConditionsGrid(card.frame, conditions);
    grid->setObjectName(QStringLiteral("conditions_") + number(index));
    auto* grid_holder = new QVBoxLayout;
    grid_holder->setContentsMargins(12, 4, 12, 0);
    grid_holder->addWidget(grid);
    card.body->addLayout(grid_holder);
    return head;
}

void WeatherConditionsGame::add_result_chip(QBoxLayout* head, std::size_t index) {
    head->addWidget(
        make_result_chip(head->parentWidget(), index, rules().is_correct(index), 20, 8, {40, 35}));
}

QLabel* WeatherConditionsGame::make_answer_line(QWidget* block, std::size_t index,
                                                const WeatherScenario& scenario) {
    QLabel* line = ui::make_label(block, decision(scenario.safe),
                                  ui::LabelOptions()
                                      .sized(15, true)
                                      .colored(scenario.safe ? palette::success : palette::danger)
                                      .aligned(left));
    line->setObjectName(QStringLiteral("decision_") + number(index));
    return line;
}

}  // namespace qcm::games
