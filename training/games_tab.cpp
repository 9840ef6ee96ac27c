#include "training/games_tab.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "games/catalogue.h"
#include "games/game_widgets.h"
#include "games/game_window.h"
#include "training/tab_context.h"
#include "ui/accessibility.h"
#include "ui/palette.h"
#include "ui/text.h"
#include "ui/widgets.h"

namespace qcm {

namespace {

using ui::u8;

const ui::ColorPair grey_text{palette::game_card_text};

QFrame* game_card(QWidget* parent, const games::GameEntry& game, int position,
                  std::function<void()> launch) {
    const QString n = QString::number(position);
    QFrame* card = ui::make_frame(parent, ui::FrameOptions{}
                                              .colored(ui::theme::frame_nested_fill)
                                              .rounded(15)
                                              .bordered(game.color, 2));
    card->setObjectName(QStringLiteral("game_card_") + n);
    card->setProperty("game_id", game.name);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(15, 15, 15, 5);
    QLabel* badge = ui::make_label(card, game.level,
                                   ui::LabelOptions{}
                                       .sized(10, true)
                                       .colored(palette::on_color)
                                       .filled(game.color, 5)
                                       .padded(10, 3));
    badge->setObjectName(QStringLiteral("game_level_") + n);
    header->addWidget(badge);
    header->addStretch(1);
    QLabel* number = ui::make_label(card, QStringLiteral("🎮 Jeu %1/6").arg(position + 1),
                                    ui::LabelOptions{}.sized(10).colored(palette::muted));
    number->setObjectName(QStringLiteral("game_number_") + n);
    header->addWidget(number);
    layout->addLayout(header);

    layout->addSpacing(10);
    QLabel* title = ui::make_label(card, game.title, ui::LabelOptions{}.sized(18, true));
    title->setObjectName(QStringLiteral("game_title_") + n);
    layout->addWidget(title);
    layout->addSpacing(5);

    auto* description_box = new QVBoxLayout;
    description_box->setContentsMargins(15, 10, 15, 10);
    QLabel* description = ui::make_label(
        card, game.description, ui::LabelOptions{}.sized(12).colored(grey_text).wrapped(350));
    description->setObjectName(QStringLiteral("game_description_") + n);
    // The scroll frame sizes its content from minimum sizes, which know nothing of wrapping.
    description->setMinimumHeight(description->heightForWidth(350));
    games::add_centred(description_box, description);
    layout->addLayout(description_box, 1);

    auto* button_box = new QVBoxLayout;
    button_box->setContentsMargins(20, 10, 20, 20);
    QPushButton* play = ui::make_button(card, QStringLiteral("▶ Jouer maintenant"),
                                        ui::ButtonOptions{}
                                            .sized(140, 45)
                                            .colored(game.color)
                                            .hovered(game.hover_color)
                                            .text_colored(palette::on_color)
                                            .font_size(14, true));
    play->setObjectName(QStringLiteral("game_play_btn_") + n);
    // Six buttons of the same text: each says which game it opens.
    ui::set_accessible(play, QStringLiteral("Jouer\u00a0: ") + ui::spoken_text(game.title),
                       ui::spoken_text(game.description));
    play->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QObject::connect(play, &QPushButton::clicked, play, std::move(launch));
    button_box->addWidget(play);
    layout->addLayout(button_box);
    return card;
}

}  // namespace

GamesTab::GamesTab(const TabContext& context, QWidget* page) : context_(context), page_(page) {}

void GamesTab::create_games_tab() {
    QVBoxLayout* page_layout = ui::fresh_page_layout(page_);
    page_layout->setContentsMargins(20, 20, 20, 20);
    ui::ScrollFrame* scroll = ui::make_scroll_frame(page_, ui::ScrollOptions{}.clear());
    scroll->setObjectName(QStringLiteral("games_scroll"));
    page_layout->addWidget(scroll);
    QWidget* content = scroll->content();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addSpacing(20);
    QLabel* title =
        ui::make_label(content, u8("🎮 Jeux d'Apprentissage"), ui::LabelOptions{}.sized(24, true));
    title->setObjectName(QStringLiteral("games_title"));
    layout->addWidget(title);
    layout->addSpacing(30);  // 20 below the title, 10 above the panel

    QFrame* panel = ui::make_frame(
        content, ui::FrameOptions{}.colored(ui::theme::frame_nested_fill).rounded(15));
    panel->setObjectName(QStringLiteral("games_description_panel"));
    auto* panel_layout = new QVBoxLayout(panel);
    panel_layout->setContentsMargins(20, 15, 20, 15);
    QLabel* description = ui::make_label(
        panel,
        u8("Apprenez en vous amusant\u00a0! Choisissez un mode de jeu pour progresser de manière "
           "ludique."),
        ui::LabelOptions{}.sized(14).wrapped(800));
    description->setObjectName(QStringLiteral("games_description"));
    description->setMinimumHeight(description->heightForWidth(800));
    games::add_centred(panel_layout, description);
    layout->addWidget(panel);
    layout->addSpacing(30);  // 10 below the panel, 20 above the grid

    QFrame* grid_frame = ui::make_frame(content, ui::FrameOptions{}.clear());
    grid_frame->setObjectName(QStringLiteral("games_grid"));
    auto* grid = new QGridLayout(grid_frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    const auto& catalogue = games::game_catalogue();
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const games::GameId id = catalogue[i].id;
        QFrame* card = game_card(grid_frame, catalogue[i], static_cast<int>(i),
                                 [this, id] { launch_game(id); });
        auto* cell = new QVBoxLayout;
        cell->setContentsMargins(10, 10, 10, 10);
        cell->addWidget(card);
        grid->addLayout(cell, static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    layout->addWidget(grid_frame, 1);
    layout->addSpacing(20);
}

QWidget* GamesTab::launch_game(games::GameId id) {
    return games::launch_game(games::game_entry(id), context_.root, &context_.modules);
}

}  // namespace qcm
