#include "games/image_labeling/image_labeling_game.h"

#include <algorithm>

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "games/image_labeling/labeling_canvas.h"
#include "ui/accessibility.h"
#include "ui/palette.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace qcm::games {

namespace {

const ui::ColorPair card_text{palette::ink};
const ui::ColorPair purple{palette::purple};

QString title_line(const LabelingExercise& exercise) {
    return QStringLiteral("📷 ") + qt(exercise.title);
}

}  // namespace

ImageLabelingGame::ImageLabelingGame(QWidget* parent, std::function<void()> on_back)
    : QWidget(parent), on_back_(std::move(on_back)) {
    setObjectName(QStringLiteral("image_labeling_game"));
    create_ui();
    reset_game();
}

void ImageLabelingGame::create_ui() {
    auto* layout = new QVBoxLayout(this);
    // Tighter above and below than the other boards: the whole drawing fits a 720 px screen.
    layout->setContentsMargins(20, 12, 20, 12);
    layout->setSpacing(10);

    const LabelingExercise& first = rules_.current_game();
    header_ = make_board_header(this,
                                {palette::labelling_header, title_line(first),
                                 qt(first.description), palette::labelling_subtitle},
                                on_back_);
    // Room for every exercise's lines, so that changing the exercise needs no wider window.
    int title_width = 0;
    int description_width = 0;
    for (const LabelingExercise& exercise : labeling_exercises()) {
        title_width =
            std::max(title_width,
                     header_.title_label->fontMetrics().horizontalAdvance(title_line(exercise)));
        description_width =
            std::max(description_width,
                     header_.desc_label->fontMetrics().horizontalAdvance(qt(exercise.description)));
    }
    header_.title_label->setMinimumWidth(
        std::max(header_.title_label->minimumSizeHint().width(), title_width + 4));
    header_.desc_label->setMinimumWidth(description_width + 4);
    header_.right->addSpacing(10);
    for (std::size_t i = 0; i < labeling_exercises().size(); ++i) {
        QPushButton* button =
            ui::make_button(header_.frame, qt(selector_text(labeling_exercises()[i].title)),
                            ui::ButtonOptions().sized(120, 35).hovered(palette::soft_hover));
        // 120 px unless the system font needs more: the text is never cut.
        const int text_width = button->fontMetrics().horizontalAdvance(button->text());
        button->setFixedWidth(std::max(120, text_width + 24));
        button->setObjectName(QStringLiteral("game_btn_") + QString::number(i));
        // The button shows the title cut short.
        ui::set_accessible(button, ui::spoken_text(qt(labeling_exercises()[i].title)),
                           QStringLiteral("Change d'exercice"));
        connect(button, &QPushButton::clicked, this, [this, i] { change_game(i); });
        header_.right->addSpacing(i == 0 ? 0 : 5);
        header_.right->addWidget(button);
        game_buttons_.push_back(button);
    }
    layout->addWidget(header_.frame);

    auto* main = new QHBoxLayout;
    main->setSpacing(10);
    layout->addLayout(main, 1);

    const PickColumn column = make_pick_column(
        this,
        {purple, QStringLiteral("Étiquettes à placer"), "labels_container", QMargins(10, 0, 10, 0),
         10, 150,
         std::pair<ui::ColorPair, ui::ColorPair>(palette::board_bar, palette::board_bar_hover)});
    labels_count_label = column.count;
    labels_count_label->setObjectName(QStringLiteral("labels_count_label"));
    labels_container = column.list;
    labels_layout_ = column.list_layout;
    validate_btn = column.add_button(QStringLiteral("✓ Valider mes réponses"), palette::success,
                                     palette::success_hover, "validate_btn");
    hint_btn = column.add_button(QStringLiteral("👁 Voir les réponses"), palette::info,
                                 palette::info_hover, "hint_btn");
    reset_btn = column.add_button(QStringLiteral("↻ Recommencer"), palette::muted,
                                  palette::muted_hover, "reset_btn");
    connect(validate_btn, &QPushButton::clicked, this, [this] { validate_answers(); });
    connect(hint_btn, &QPushButton::clicked, this, [this] { toggle_hint(); });
    connect(reset_btn, &QPushButton::clicked, this, [this] { reset_game(); });
    main->addWidget(column.widget, 1);

    QFrame* drawing = ui::make_frame(this, ui::FrameOptions().colored(palette::card).rounded(15));
    auto* drawing_layout = new QVBoxLayout(drawing);
    drawing_layout->setContentsMargins(20, 16, 20, 12);
    drawing_layout->setSpacing(10);
    image_canvas = new LabelingCanvas(drawing);
    image_canvas->setObjectName(QStringLiteral("image_canvas"));
    image_canvas->on_zone_clicked = [this](int zone_id) { place_label(zone_id); };
    // The drawing is never scaled: the canvas shows the whole of it.
    image_canvas->setMinimumSize(image_canvas->sizeHint());
    drawing_layout->addWidget(image_canvas, 1);
    drawing_layout->addWidget(ui::make_label(
        drawing, QStringLiteral("Sélectionnez une étiquette puis cliquez sur une zone"),
        ui::LabelOptions().sized(12).colored(palette::muted)));
    main->addWidget(drawing, 2);
}

void ImageLabelingGame::reset_game() {
    rules_.reset_game();
    header_.hide_score();
    validate_btn->setEnabled(false);
    hint_btn->setText(QStringLiteral("👁 Voir les réponses"));
    refresh_display();
}

void ImageLabelingGame::change_game(std::size_t index) {
    if (index >= labeling_exercises().size()) {
        return;
    }
    // The rules restart the exercise; the view's own reset does the rest.
    rules_.change_game(index);
    const LabelingExercise& exercise = rules_.current_game();
    header_.title_label->setText(title_line(exercise));
    header_.desc_label->setText(qt(exercise.description));
    update_selector();
    reset_game();
}

void ImageLabelingGame::update_selector() {
    for (std::size_t i = 0; i < game_buttons_.size(); ++i) {
        const bool current = i == rules_.current_game_index();
        ui::change_look(game_buttons_[i], [&](ui::Look& look) {
            look.fill = current ? ui::ColorPair(palette::card) : ui::ColorPair(palette::light_box);
            look.text = current ? purple : ui::ColorPair(palette::selector_text);
            look.hover_text =
                current ? palette::selector_current_hover_text : palette::selector_text;
        });
    }
}

void ImageLabelingGame::refresh_display() {
    update_selector();
    ui::clear_layout(labels_layout_);
    label_entries_.clear();
    const auto& available = rules_.available_labels();
    if (available.empty()) {
        labels_layout_->addSpacing(50);
        QLabel* done =
            ui::make_label(labels_container->content(),
                           QStringLiteral("✓ Toutes les étiquettes\nsont placées\u00a0!"),
                           ui::LabelOptions().sized(14).colored(palette::muted));
        done->setObjectName(QStringLiteral("all_placed_label"));
        labels_layout_->addWidget(done);
        labels_layout_->addSpacing(50);
    } else {
        for (const ExerciseLabel& label : available) {
            create_label_item(label);
        }
    }
    labels_layout_->addStretch(1);
    labels_count_label->setText(QString::number(available.size()));
    draw_image();
    validate_btn->setEnabled(rules_.can_validate());
}

void ImageLabelingGame::create_label_item(const ExerciseLabel& label) {
    const auto& selection = rules_.selected_label();
    const bool selected = selection && selection->id == label.id;
    QFrame* entry = ui::make_frame(labels_container->content(),
                                   ui::FrameOptions()
                                       .colored(selected ? purple : ui::ColorPair(palette::card))
                                       .rounded(8)
                                       .bordered(purple, 2));
    entry->setObjectName(QStringLiteral("label_") + qt(label.id));
    entry->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(12, 10, 12, 10);
    QLabel* text =
        ui::make_label(entry, qt(label.text),
                       ui::LabelOptions()
                           .sized(13, selected)
                           .colored(selected ? ui::ColorPair(palette::on_color) : card_text));
    text->setCursor(Qt::PointingHandCursor);
    row->addWidget(text);
    // The text ignores presses, so a click on it reaches the entry.
    entry->installEventFilter(this);
    label_entries_[entry] = label.id;
    ui::make_pressable(entry, [this, id = label.id] { select_label(id); });
    ui::set_accessible(
        entry,
        ui::spoken_text(qt(label.text)) + (selected ? QStringLiteral(", sélectionnée") : QString()),
        QStringLiteral("Choisit cette étiquette, à placer ensuite sur l'image"));
    labels_layout_->addWidget(entry);
}

bool ImageLabelingGame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const auto found = label_entries_.find(watched);
        if (found != label_entries_.end()) {
            const std::string id = found->second;
            select_label(id);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ImageLabelingGame::select_label(const std::string& id) {
    if (rules_.select_label(id)) {
        refresh_display();
    }
}

void ImageLabelingGame::draw_image() {
    image_canvas->draw(rules_);
}

void ImageLabelingGame::place_label(int zone_id) {
    if (rules_.place_label(zone_id)) {
        refresh_display();
    }
}

void ImageLabelingGame::validate_answers() {
    if (!rules_.validate_answers()) {
        return;
    }
    header_.show_score(rules_.score_line(), rules_.verdict());
    refresh_display();
}

void ImageLabelingGame::toggle_hint() {
    if (rules_.toggle_hint()) {
        hint_btn->setText(QStringLiteral("👁 Masquer les réponses"));
        open_answers_window();
    } else {
        hint_btn->setText(QStringLiteral("👁 Voir les réponses"));
        if (answers_window_) {
            answers_window_->close();
        }
    }
}

void ImageLabelingGame::open_answers_window() {
    QStringList lines;
    for (const std::string& line : rules_.answer_lines()) {
        lines << qt(line);
    }
    if (answers_window_) {
        // Still open from an earlier click: that window, with the current exercise's lines.
        answers_window_->findChild<QPlainTextEdit*>(QStringLiteral("answers_text"))
            ->setPlainText(lines.join(QLatin1Char('\n')));
        answers_window_->raise();
        answers_window_->activateWindow();
        return;
    }
    // Owned by the view, so it takes input while the game's window holds the grab.
    auto* window = new QWidget(this, Qt::Window);
    window->setObjectName(QStringLiteral("answers_window"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Réponses"));
    window->resize(400, 300);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(25, 20, 25, 20);
    layout->setSpacing(10);
    layout->addWidget(ui::make_label(window, QStringLiteral("Bonnes réponses\u00a0:"),
                                     ui::LabelOptions().sized(16, true)));
    QPlainTextEdit* text = ui::make_textbox(window, ui::TextBoxOptions().tall(200).font_size(12));
    text->setObjectName(QStringLiteral("answers_text"));
    text->setFixedWidth(350);
    text->setPlainText(lines.join(QLatin1Char('\n')));
    text->setReadOnly(true);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    QPushButton* close = ui::make_button(window, QStringLiteral("Fermer"));
    close->setObjectName(QStringLiteral("close_btn"));
    connect(close, &QPushButton::clicked, window, &QWidget::close);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    answers_window_ = window;
    window->show();
}

}  // namespace qcm::games
