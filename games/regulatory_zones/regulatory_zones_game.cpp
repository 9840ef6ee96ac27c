#include "games/regulatory_zones/regulatory_zones_game.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/palette.h"
#include "ui/widgets.h"

namespace qcm::games {

namespace {

const ui::ColorPair card_text{palette::ink};
const auto left = Qt::AlignLeft | Qt::AlignVCenter;

QString number(std::size_t index) {
    return QString::number(index);
}

}  // namespace

RegulatoryZonesGame::RegulatoryZonesGame(QWidget* parent, std::function<void()> on_back)
    : AnswerBoardView(parent, on_back,
                      {{palette::zones_header, QStringLiteral("🗺 Zones Réglementaires"),
                        QStringLiteral("Identifiez si le vol est autorisé dans chaque zone"),
                        palette::zones_subtitle},
                       "question_container",
                       "zone_card_",
                       12,
                       QStringLiteral("✓ Autorisée"),
                       QStringLiteral("✗ Interdite"),
                       210}) {
    setObjectName(QStringLiteral("regulatory_zones_game"));
    reset_game();
}

QBoxLayout* RegulatoryZonesGame::add_card_head(const AnswerCard& card, std::size_t index,
                                               const RegulatoryZone& zone) {
    auto* head = new QHBoxLayout;
    head->setContentsMargins(20, 20, 20, 10);
    head->setSpacing(15);
    QLabel* badge =
        make_badge(card.frame, QStringLiteral("#") + number(index + 1), palette::orange, 40, 16);
    badge->setObjectName(QStringLiteral("badge_") + number(index));
    head->addWidget(badge, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* name =
        ui::make_label(card.frame, qt(zone.name),
                       ui::LabelOptions().sized(18, true).colored(card_text).aligned(left));
    name->setObjectName(QStringLiteral("zone_name_") + number(index));
    texts->addWidget(name);
    texts->addWidget(
        ui::make_label(card.frame, qt(zone.description),
                       ui::LabelOptions().sized(13).colored(palette::muted).aligned(left)));
    head->addLayout(texts, 1);
    card.body->addLayout(head);
    return head;
}

void RegulatoryZonesGame::add_result_chip(QBoxLayout* head, std::size_t index) {
    head->addWidget(
        make_result_chip(head->parentWidget(), index, rules().is_correct(index), 24, 10, {50, 50}),
        0, Qt::AlignVCenter);
}

QLabel* RegulatoryZonesGame::make_answer_line(QWidget* block, std::size_t index,
                                              const RegulatoryZone& zone) {
    QLabel* line =
        ui::make_label(block, QStringLiteral("Réponse\u00a0: ") + qt(zone.category),
                       ui::LabelOptions().sized(14, true).colored(card_text).aligned(left));
    line->setObjectName(QStringLiteral("answer_line_") + number(index));
    return line;
}

}  // namespace qcm::games
