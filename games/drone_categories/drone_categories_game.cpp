#include "games/drone_categories/drone_categories_game.h"

#include <memory>
#include <vector>

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/accessibility.h"
#include "ui/palette.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace qcm::games {

namespace {

const ui::ColorPair card_text{palette::ink};
const auto left = Qt::AlignLeft | Qt::AlignVCenter;

}  // namespace

DroneCategoriesGame::DroneCategoriesGame(QWidget* parent, std::function<void()> on_back)
    : QWidget(parent), on_back_(std::move(on_back)) {
    setObjectName(QStringLiteral("drone_categories_game"));
    create_ui();
    reset_game();
}

void DroneCategoriesGame::create_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);

    header_ = make_board_header(
        this,
        {palette::categories_header, QStringLiteral("🚁 Catégories de Drones"),
         QStringLiteral("Sélectionnez une caractéristique puis cliquez sur la catégorie"),
         palette::categories_subtitle},
        on_back_);
    layout->addWidget(header_.frame);

    auto* main = new QHBoxLayout;
    main->setSpacing(10);
    layout->addLayout(main, 1);

    const PickColumn column =
        make_pick_column(this, {palette::muted, QStringLiteral("Caractéristiques"),
                                "items_container", QMargins(0, 0, 4, 0), 6, 140, std::nullopt});
    items_count = column.count;
    items_count->setObjectName(QStringLiteral("items_count"));
    items_container = column.list;
    items_board_ = std::make_unique<KeyedBoard>(column.list_layout);
    validate_btn = column.add_button(QStringLiteral("✓ Valider"), palette::success,
                                     palette::success_hover, "validate_btn");
    reset_btn = column.add_button(QStringLiteral("↻ Recommencer"), palette::muted,
                                  palette::muted_hover, "reset_btn");
    connect(validate_btn, &QPushButton::clicked, this, [this] { validate_answers(); });
    connect(reset_btn, &QPushButton::clicked, this, [this] { reset_game(); });
    main->addWidget(column.widget, 1);

    ui::ScrollFrame* blocks = ui::make_scroll_frame(
        this, ui::ScrollOptions().clear().fitting(ui::ScrollFrame::Fit::content_width));
    blocks->setObjectName(QStringLiteral("categories_area"));
    blocks->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    blocks->setMinimumHeight(140);
    auto* blocks_layout = new QVBoxLayout(blocks->content());
    blocks_layout->setContentsMargins(0, 0, 4, 0);
    blocks_layout->setSpacing(20);
    for (const DroneCategory& category : drone_categories()) {
        blocks_layout->addWidget(create_category_block(blocks->content(), category));
    }
    blocks_layout->addStretch(1);
    main->addWidget(blocks, 2);
}

QWidget* DroneCategoriesGame::create_category_block(QWidget* parent,
                                                    const DroneCategory& category) {
    const QString id = qt(category.id);
    QFrame* block =
        ui::make_frame(parent, ui::FrameOptions().colored(qt(category.color)).rounded(10));
    block->setObjectName(QStringLiteral("category_") + id);
    block->setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 15, 0, 0);
    layout->setSpacing(2);
    auto* titles = new QVBoxLayout;
    titles->setContentsMargins(20, 0, 20, 10);
    titles->setSpacing(2);
    titles->addWidget(ui::make_label(
        block, qt(category.name),
        ui::LabelOptions().sized(18, true).colored(palette::on_color).aligned(left)));
    titles->addWidget(
        ui::make_label(block, qt(category.description),
                       ui::LabelOptions().sized(12).colored(palette::pale_text).aligned(left)));
    layout->addLayout(titles);
    QFrame* area = ui::make_frame(block, ui::FrameOptions().clear());
    area->setObjectName(QStringLiteral("category_area_") + id);
    auto* area_layout = new QVBoxLayout(area);
    area_layout->setContentsMargins(20, 0, 20, 20);
    area_layout->setSpacing(10);
    layout->addWidget(area);
    category_containers[category.id] = area;
    area_boards_[category.id] = std::make_unique<KeyedBoard>(area_layout);
    // Children ignore presses, which therefore reach the block wherever it is clicked.
    block->installEventFilter(this);
    category_blocks_[block] = category.id;
    ui::make_pressable(block, [this, id = category.id] { place_in_category(id); });
    ui::set_accessible(
        block,
        ui::spoken_text(qt(category.name) + QStringLiteral("\u00a0: ") + qt(category.description)),
        QStringLiteral("Place ici la caractéristique sélectionnée"));
    return block;
}

bool DroneCategoriesGame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        const auto found = category_blocks_.find(watched);
        if (found != category_blocks_.end() &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            place_in_category(found->second);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DroneCategoriesGame::reset_game() {
    rules_.reset_game();
    header_.hide_score();
    validate_btn->setEnabled(false);
    refresh_display();
}

QWidget* DroneCategoriesGame::create_available_item(const DroneCharacteristic& item,
                                                    bool selected) {
    QWidget* content = items_container->content();
    QPushButton* button =
        ui::make_button(content, {},
                        ui::ButtonOptions()
                            .sized(0, 40)
                            .colored(selected ? palette::blue : palette::card)
                            .hovered(selected ? palette::blue_hover : palette::soft_fill));
    button->setMinimumWidth(0);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setObjectName(QStringLiteral("item_") + qt(item.id));
    ui::set_accessible(
        button,
        ui::spoken_text(qt(item.text)) + (selected ? QStringLiteral(", sélectionnée") : QString()),
        QStringLiteral("Choisit la caractéristique, à placer ensuite dans sa catégorie"));
    // The text sits in a label of its own: a push button centres its text.
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(10, 0, 10, 0);
    QLabel* text =
        ui::make_label(button, qt(item.text),
                       ui::LabelOptions()
                           .colored(selected ? ui::ColorPair(palette::on_color) : card_text)
                           .aligned(left));
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text);
    // Never narrower than its text: the list is as wide as its widest characteristic.
    button->setMinimumWidth(row->totalMinimumSize().width());
    const std::string id = item.id;
    connect(button, &QPushButton::clicked, this, [this, id] { select_item(id); });
    return button;
}

void DroneCategoriesGame::refresh_display() {
    const auto& available = rules_.available_items();
    std::vector<KeyedBoard::Entry> entries;
    if (available.empty()) {
        entries.push_back(
            {"done", [this] {
                 QLabel* done = ui::make_label(
                     items_container->content(), QStringLiteral("✓ Toutes placées\u00a0!"),
                     ui::LabelOptions().sized(14).colored(palette::muted).padded(0, 50));
                 done->setObjectName(QStringLiteral("all_placed_label"));
                 return done;
             }});
    } else {
        const auto& selection = rules_.selected_item();
        for (const DroneCharacteristic& item : available) {
            const bool selected = selection && selection->id == item.id;
            entries.push_back({item.id + (selected ? "|selected" : ""), [this, item, selected] {
                                   return create_available_item(item, selected);
                               }});
        }
    }
    items_board_->rebuild(entries);
    items_count->setText(QString::number(available.size()));

    for (const auto& [cat_id, placed] : rules_.category_items()) {
        QWidget* area = category_containers.at(cat_id);
        std::vector<KeyedBoard::Entry> cards;
        if (placed.empty()) {
            const std::string id = cat_id;
            cards.push_back(
                {"placeholder", [area, id] {
                     QFrame* placeholder =
                         ui::make_frame(area, ui::FrameOptions()
                                                  .colored(palette::light_box)
                                                  .rounded(8)
                                                  .bordered(palette::placeholder_line, 2));
                     placeholder->setObjectName(QStringLiteral("placeholder_") + qt(id));
                     auto* inner = new QVBoxLayout(placeholder);
                     inner->setContentsMargins(10, 12, 10, 12);
                     inner->addWidget(ui::make_label(
                         placeholder, QStringLiteral("Cliquez ici avec une sélection"),
                         ui::LabelOptions().sized(12).colored(palette::muted)));
                     return placeholder;
                 }});
        } else {
            for (const DroneCharacteristic& item : placed) {
                const std::string id = cat_id;
                cards.push_back(
                    {item.id + (rules_.show_results() ? "|results" : ""),
                     [this, area, item, id] { return create_item_in_category(area, item, id); }});
            }
        }
        area_boards_.at(cat_id)->rebuild(cards);
        describe_block(cat_id, placed);
    }
    validate_btn->setEnabled(rules_.can_validate());
}

// What a screen reader adds to a block's name: what it does, then what it holds.
void DroneCategoriesGame::describe_block(const std::string& cat_id,
                                         const std::vector<DroneCharacteristic>& placed) {
    QStringList held;
    for (const DroneCharacteristic& item : placed) {
        held << ui::spoken_text(qt(item.text));
    }
    QString description = QStringLiteral("Place ici la caractéristique sélectionnée.");
    if (!held.isEmpty()) {
        description += QStringLiteral(" Placées\u00a0: ") + held.join(QStringLiteral(" ; "));
    }
    for (const auto& [block, id] : category_blocks_) {
        if (id == cat_id) {
            auto* widget = static_cast<QWidget*>(block);
            ui::set_accessible(widget, widget->accessibleName(), description);
        }
    }
}

QWidget* DroneCategoriesGame::create_item_in_category(QWidget* parent,
                                                      const DroneCharacteristic& item,
                                                      const std::string& cat_id) {
    const bool results = rules_.show_results();
    const bool right = item.category == cat_id;
    ui::FrameOptions frame_look = ui::FrameOptions().rounded(8);
    if (!results) {
        frame_look.colored(palette::card).bordered(palette::soft_line, 2);
    } else if (right) {
        frame_look.colored(palette::success_fill).bordered(palette::success, 2);
    } else {
        frame_look.colored(palette::danger_fill).bordered(palette::danger, 2);
    }
    QFrame* card = ui::make_frame(parent, frame_look);
    card->setObjectName(QStringLiteral("placed_") + qt(item.id));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 12, 8);
    row->addWidget(
        ui::make_label(card, qt(item.text), ui::LabelOptions().colored(card_text).aligned(left)),
        1);
    if (results) {
        QLabel* mark = ui::make_label(
            card, right ? QStringLiteral("✓") : QStringLiteral("✗"),
            ui::LabelOptions().sized(16, true).colored(right ? palette::success : palette::danger));
        mark->setObjectName(QStringLiteral("mark_") + qt(item.id));
        row->addWidget(mark);
    }
    return card;
}

void DroneCategoriesGame::select_item(const std::string& id) {
    if (rules_.select_item(id)) {
        refresh_display();
    }
}

void DroneCategoriesGame::place_in_category(const std::string& category_id) {
    if (rules_.place_in_category(category_id)) {
        refresh_display();
    }
}

void DroneCategoriesGame::validate_answers() {
    if (!rules_.validate_answers()) {
        return;
    }
    header_.show_score(rules_.score_line(), rules_.verdict());
    refresh_display();
    validate_btn->setEnabled(false);
}

}  // namespace qcm::games
