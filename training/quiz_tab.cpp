#include "training/quiz_tab.h"

#include <algorithm>

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "data/progress_summary.h"
#include "training/answer_cards.h"
#include "training/tab_context.h"
#include "ui/accessibility.h"
#include "ui/cell_grid.h"
#include "ui/figure_view.h"
#include "ui/palette.h"
#include "ui/style.h"
#include "ui/text.h"
#include "ui/widgets.h"

namespace qcm {

namespace {

using ui::u8;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}
ui::ColorPair pair(const QuizColor& colour) {
    return {qs(colour.light), qs(colour.dark)};
}

void apply_button_look(QPushButton* button, const ButtonLook& look) {
    button->setText(qs(look.text));
    ui::set_button_colors(button, pair(look.color));
    button->setEnabled(look.enabled);
}

// What a screen reader says of a map cell: "Question 12, répondue, juste, marquée".
QString map_cell_name(const QuizEngine& quiz, std::size_t index) {
    const auto flag = [](const std::vector<bool>& flags, std::size_t at) {
        return at < flags.size() && flags[at];
    };
    QString name = QStringLiteral("Question %1").arg(index + 1);
    if (flag(quiz.answered_questions(), index)) {
        name +=
            flag(quiz.wrong_answers(), index) ? u8(", répondue, fausse") : u8(", répondue, juste");
    } else {
        name += u8(", non répondue");
    }
    if (quiz.is_bookmarked(index))
        name += u8(", marquée");
    if (index == quiz.current_index())
        name += u8(", affichée");
    return name;
}

constexpr int sidebar_width = 350;
constexpr int sidebar_min_width = 300;
constexpr int map_columns = 8;
constexpr int bookmark_marker_px = 12;  // big enough for the colour glyph to read
constexpr int map_cell_height = 40;
constexpr int map_cell_spacing = 2;
constexpr int answers_min_height = 140;
constexpr int answers_spacing = 8;  // between the answers' title and their frame
// Beside a figure, the answer cards keep room for a few words a line.
constexpr int answers_beside_min_width = 320;
constexpr int question_box_height = 80;

// A frame with corner radius 10 whose content is laid out vertically.
QVBoxLayout* card_layout(QFrame* card, int horizontal, int vertical, int spacing) {
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
    layout->setSpacing(spacing);
    return layout;
}

// A rounded bordered frame holding one widget with `padding` pixels around it.
QFrame* bordered_holder(QWidget* parent, const ui::ColorPair& border, int padding) {
    QFrame* frame = ui::make_frame(parent, ui::FrameOptions().rounded(10).bordered(border, 2));
    card_layout(frame, padding, padding, 0);
    return frame;
}

}  // namespace

QuizTab::QuizTab(const TabContext& context, QWidget* page) : context_(context), page_(page) {}

QuizTab::~QuizTab() = default;

bool QuizTab::can_validate() const {
    return validate_btn->isEnabled();
}
bool QuizTab::can_go_next() const {
    return next_btn->isEnabled();
}
bool QuizTab::can_go_back() const {
    return prev_btn->isEnabled();
}

void QuizTab::create_quiz_tab() {
    auto* page_layout = new QVBoxLayout(page_);
    page_layout->setContentsMargins(10, 5, 10, 5);
    QFrame* frame = ui::make_frame(page_, ui::FrameOptions().clear());
    page_layout->addWidget(frame);

    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    // Qt gives a stretching column its minimum, not the width it asks for: the sidebar does
    // not stretch, so it keeps its 350 px and the main area takes the rest.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 0);

    // The main area is never narrower than its rows, which scroll only vertically. The sidebar
    // asks for 350 px and gives up to 50 of them at the window's smallest widths.
    ui::ScrollFrame* main_area =
        ui::make_scroll_frame(frame, ui::ScrollOptions()
                                         .colored(palette::quiz_area)
                                         .fitting(ui::ScrollFrame::Fit::content_width));
    main_area->setObjectName(QStringLiteral("main_area"));
    grid->addWidget(main_area, 0, 0);

    QFrame* sidebar = ui::make_frame(frame);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setMinimumWidth(sidebar_min_width);
    grid->addWidget(sidebar, 0, 1);

    create_quiz_main_area(main_area->content());
    figure_view->fill_room_of(main_area);
    create_quiz_sidebar(sidebar);
    show_progress();
}

void QuizTab::create_quiz_main_area(QWidget* parent) {
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);

    // Row 0: the module selection card.
    QFrame* selection = ui::make_frame(parent, ui::FrameOptions().rounded(10));
    auto* selection_row = new QHBoxLayout(selection);
    selection_row->setContentsMargins(15, 12, 15, 12);
    selection_row->setSpacing(10);
    selection_row->addWidget(
        ui::make_label(selection, u8("📚 Module:"), ui::LabelOptions().sized(13, true)));
    QStringList entries;
    for (const auto& [name, questions] : context_.modules.modules()) {
        entries << QStringLiteral("%1 (%2 questions)")
                       .arg(QString::fromStdString(name))
                       .arg(questions->size());
    }
    module_combo =
        ui::make_combo(selection, entries, ui::ComboOptions().sized(500, 28).font_size(12));
    module_combo->setObjectName(QStringLiteral("module_combo"));
    ui::set_accessible(module_combo, u8("Module"),
                       u8("Le module du quiz, lancé ensuite par Normal, Aléatoire ou Examen"));
    // 500 px and more while there is room; narrower windows keep the start buttons in view.
    module_combo->setMinimumWidth(200);
    module_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    selection_row->addWidget(module_combo, 1);

    QFrame* start_buttons = ui::make_frame(selection, ui::FrameOptions().clear());
    auto* start_row = new QHBoxLayout(start_buttons);
    start_row->setContentsMargins(3, 0, 3, 0);
    start_row->setSpacing(3);
    const auto start_button = [&](const char* text, const char* name, ui::ButtonOptions options,
                                  bool shuffle, bool exam, const char* description) {
        QPushButton* button = ui::make_button(start_buttons, u8(text), options.sized(100, 35));
        button->setObjectName(QString::fromUtf8(name));
        ui::set_accessible(button, {}, u8(description));
        connect(button, &QPushButton::clicked, this,
                [this, shuffle, exam] { context_.engine.start_quiz(shuffle, exam); });
        start_row->addWidget(button);
    };
    start_button("▶ Normal", "normal_btn", ui::ButtonOptions(), false, false,
                 "Lance le quiz du module, questions dans l'ordre");
    start_button("🔀 Aléatoire", "random_btn",
                 ui::ButtonOptions().colored(palette::orange).hovered(palette::orange_hover), true,
                 false, "Lance le quiz du module, questions mélangées");
    start_button("⏱️ Examen", "exam_btn",
                 ui::ButtonOptions().colored(palette::red).hovered(palette::red_hover), true, true,
                 "Lance le quiz du module en mode examen, questions mélangées");
    selection_row->addWidget(start_buttons);
    layout->addWidget(selection);

    // What a review quiz is, in place of a module's name.
    review_heading_label = ui::make_label(
        parent, QString(), ui::LabelOptions().sized(15, true).colored(palette::review_heading));
    review_heading_label->setObjectName(QStringLiteral("review_heading_label"));
    review_heading_label->hide();
    layout->addWidget(review_heading_label, 0, Qt::AlignLeft);

    // Row 1: progress, timer and score.
    QFrame* status = ui::make_frame(parent, ui::FrameOptions().clear());
    auto* status_row = new QHBoxLayout(status);
    status_row->setContentsMargins(0, 0, 0, 0);
    status_row->setSpacing(0);
    progress_label = ui::make_label(status, u8("Question 0/0"), ui::LabelOptions().sized(16, true));
    progress_label->setObjectName(QStringLiteral("progress_label"));
    timer_label = ui::make_label(status, u8("⏱️ 00:00"),
                                 ui::LabelOptions().sized(16, true).colored(palette::timer_text));
    timer_label->setObjectName(QStringLiteral("timer_label"));
    score_label = ui::make_label(status, u8("Score: 0/0"),
                                 ui::LabelOptions().sized(16, true).colored(palette::success_text));
    score_label->setObjectName(QStringLiteral("score_label"));
    status_row->addWidget(progress_label);
    status_row->addSpacing(20);
    status_row->addWidget(timer_label);
    status_row->addStretch(1);
    status_row->addWidget(score_label);
    layout->addWidget(status);

    // Row 2: the progress bar.
    progress_bar = ui::make_progress_bar(parent, 15);
    progress_bar->setObjectName(QStringLiteral("progress_bar"));
    layout->addWidget(progress_bar);

    // Rows 3 and 4: the question.
    layout->addWidget(ui::make_label(parent, u8("❓ Question:"), ui::LabelOptions().sized(14, true)),
                      0, Qt::AlignLeft);
    QFrame* question_frame = bordered_holder(parent, palette::question_border, 5);
    question_textbox = ui::make_textbox(
        question_frame, ui::TextBoxOptions().tall(question_box_height).font_size(12, true));
    question_textbox->setObjectName(QStringLiteral("question_textbox"));
    question_textbox->installEventFilter(this);  // its lines follow its width
    ui::set_accessible(question_textbox, u8("Question"));
    question_frame->layout()->addWidget(question_textbox);
    layout->addWidget(question_frame);

    // Rows 5 and 6, with the figure: above the answer cards, two per row; or, when it can be
    // shown, on their left taking the room the other rows leave, the cards in one column.
    auto* figure_row = new QBoxLayout(QBoxLayout::TopToBottom);
    figure_row->setSpacing(8);
    layout->addLayout(figure_row);
    figure_view = new ui::FigureView(parent, context_.figures);
    figure_view->setObjectName(QStringLiteral("figure_view"));
    figure_row->addWidget(figure_view, 0, Qt::AlignTop);
    auto* answers_column = new QVBoxLayout;
    answers_column->setSpacing(answers_spacing);
    figure_row->addLayout(answers_column, 1);

    QLabel* answers_label =
        ui::make_label(parent, u8("✏️ Réponses:"), ui::LabelOptions().sized(13, true));
    answers_column->addWidget(answers_label, 0, Qt::AlignHCenter);
    QFrame* answers_holder = bordered_holder(parent, palette::answers_border, 10);
    // 140 px at least, and as tall as the cards while the tab has room: long options show
    // whole rather than in a small scrolling box.
    answers_frame =
        ui::make_scroll_frame(answers_holder, ui::ScrollOptions()
                                                  .sized(200, answers_min_height)
                                                  .fitting(ui::ScrollFrame::Fit::content_height));
    answers_frame->setObjectName(QStringLiteral("answers_frame"));
    answers_frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* cards_grid = new QGridLayout(answers_frame->content());
    // Each card keeps 8 px of space left and right, 6 px above and below.
    cards_grid->setContentsMargins(8, 6, 8, 6);
    cards_grid->setHorizontalSpacing(16);
    cards_grid->setVerticalSpacing(12);
    cards_grid->setColumnStretch(0, 1);
    cards_grid->setColumnStretch(1, 1);
    cards_ = std::make_unique<AnswerCards>(context_.engine, answers_frame);
    answers_holder->layout()->addWidget(answers_frame);
    answers_column->addWidget(answers_holder, 1);  // as tall as a figure beside it

    // The answers' height at a width, with the cards in one column beside the figure.
    const auto answers_height = [this, answers_label, answers_holder](int width) {
        const QSize holder_chrome = answers_holder->size() - answers_frame->size();
        const int frame = 2 * answers_frame->frameWidth();
        const int cards = cards_->column_height(width - holder_chrome.width() - frame);
        return answers_label->sizeHint().height() + answers_spacing + holder_chrome.height() +
               std::max(answers_min_height, cards + frame);
    };
    figure_view->share_row(figure_row, answers_height, answers_beside_min_width);
    connect(figure_view, &ui::FigureView::beside_changed, this,
            [this](bool beside) { cards_->set_columns(beside ? 1 : 2); });

    // Row 7: the feedback line.
    feedback_label = ui::make_label(parent, QString(), ui::LabelOptions().sized(15, true));
    feedback_label->setObjectName(QStringLiteral("feedback_label"));
    layout->addWidget(feedback_label);

    // Row 8: navigation.
    QFrame* navigation = ui::make_frame(parent, ui::FrameOptions().clear());
    auto* nav_row = new QHBoxLayout(navigation);
    nav_row->setContentsMargins(5, 0, 5, 0);  // 5 px around each button
    nav_row->setSpacing(0);
    // Plain functions, not pointers to members: with -DQCM_SANITIZE=ON, GCC 12 calls through
    // a captured pointer to member with a null `this`.
    const auto nav_button = [&](const char* text, const char* name,
                                const ui::ButtonOptions& options, void (*action)(QuizEngine&)) {
        QPushButton* button = ui::make_button(navigation, u8(text), options);
        button->setObjectName(QString::fromUtf8(name));
        connect(button, &QPushButton::clicked, this, [this, action] { action(context_.engine); });
        return button;
    };
    validate_btn = nav_button("✓ Valider (Enter)", "validate_btn",
                              ui::ButtonOptions()
                                  .sized(140, 40)
                                  .colored(palette::success)
                                  .hovered(palette::success_hover)
                                  .font_size(14, true),
                              [](QuizEngine& quiz) { quiz.validate_answer(); });
    next_btn = nav_button("Suivant → (→)", "next_btn", ui::ButtonOptions().sized(140, 40),
                          [](QuizEngine& quiz) { quiz.next_question(); });
    prev_btn = nav_button("← Précédent (←)", "prev_btn", ui::ButtonOptions().sized(140, 40),
                          [](QuizEngine& quiz) { quiz.prev_question(); });
    bookmark_btn = nav_button("🔖 Marquer", "bookmark_btn",
                              ui::ButtonOptions()
                                  .sized(120, 40)
                                  .colored(palette::bookmark)
                                  .hovered(palette::bookmark_hover),
                              [](QuizEngine& quiz) { quiz.toggle_bookmark(); });
    fiftyfifty_btn = nav_button("50/50", "fiftyfifty_btn",
                                ui::ButtonOptions()
                                    .sized(80, 40)
                                    .colored(palette::joker)
                                    .hovered(palette::joker_hover)
                                    .font_size(14, true),
                                [](QuizEngine& quiz) { quiz.use_fiftyfifty(); });
    ui::set_accessible(validate_btn, {}, u8("Valide la réponse choisie (touche Entrée)"));
    ui::set_accessible(next_btn, {}, u8("Question suivante (flèche droite)"));
    ui::set_accessible(prev_btn, {}, u8("Question précédente (flèche gauche)"));
    ui::set_accessible(bookmark_btn, {}, u8("Marque la question pour la revoir (touche B)"));
    ui::set_accessible(fiftyfifty_btn, u8("Joker 50/50"),
                       u8("Élimine deux mauvaises réponses, une fois par question"));
    // A spent joker reads dark on its grey, and its width does not follow its text.
    ui::change_look(fiftyfifty_btn,
                    [](ui::Look& look) { look.text_disabled = palette::spent_joker_text; });
    fiftyfifty_btn->setFixedWidth(
        std::max(80, QFontMetrics(fiftyfifty_btn->font()).horizontalAdvance(u8("✓ Utilisé")) +
                         2 * ui::theme::button_text_padding));
    QPushButton* restart_btn = nav_button("🔄 Recommencer", "restart_btn",
                                          ui::ButtonOptions()
                                              .sized(140, 40)
                                              .colored(palette::subtle)
                                              .hovered(palette::subtle_hover)
                                              .text_colored(palette::restart_text),
                                          [](QuizEngine& quiz) { quiz.reset_quiz(); });
    ui::set_accessible(restart_btn, {}, u8("Recommence le quiz après confirmation (touche R)"));
    for (QPushButton* button : {validate_btn, next_btn, prev_btn, bookmark_btn, fiftyfifty_btn}) {
        nav_row->addWidget(button);
        nav_row->addSpacing(10);
    }
    nav_row->addStretch(1);
    nav_row->addWidget(restart_btn);
    for (QPushButton* button : {validate_btn, next_btn, prev_btn}) {
        button->setEnabled(false);
    }
    layout->addWidget(navigation);

    // Rows 9 and 10: the explanation.
    layout->addWidget(
        ui::make_label(parent, u8("💡 Explication:"), ui::LabelOptions().sized(13, true)), 0,
        Qt::AlignHCenter);
    QFrame* explanation_frame = bordered_holder(parent, palette::explanation_border, 2);
    explanation_textbox = ui::make_textbox(
        explanation_frame,
        ui::TextBoxOptions().tall(60).font_size(11).locked().colored(palette::explanation_fill));
    explanation_textbox->setObjectName(QStringLiteral("explanation_textbox"));
    ui::set_accessible(explanation_textbox, u8("Explication"));
    explanation_frame->layout()->addWidget(explanation_textbox);
    layout->addWidget(explanation_frame);
    layout->addStretch(1);
}

void QuizTab::create_quiz_sidebar(QWidget* parent) {
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(10);
    // The width the sidebar asks for; its minimum is smaller.
    layout->addSpacerItem(
        new QSpacerItem(sidebar_width - 10, 0, QSizePolicy::Preferred, QSizePolicy::Fixed));
    const ui::LabelOptions heading = ui::LabelOptions().sized(13, true);

    // Title card.
    QFrame* title =
        ui::make_frame(parent, ui::FrameOptions().rounded(10).colored(palette::title_card));
    QVBoxLayout* title_layout = card_layout(title, 10, 12, 4);
    title_layout->addWidget(
        ui::make_label(title, u8("🎓 QCM ORVEL Pro"),
                       ui::LabelOptions().sized(16, true).colored(palette::on_color)));
    title_layout->addWidget(
        ui::make_label(title, u8("Formation Télépilote de Drone 🚁"),
                       ui::LabelOptions().sized(11).colored(palette::on_color)));
    theme_btn = ui::make_button(title, u8("🌓 Thème"),
                                ui::ButtonOptions()
                                    .sized(120, 35)
                                    .font_size(12)
                                    .colored(palette::title_card_button)
                                    .text_colored(palette::title_card_button_text)
                                    .hovered(palette::title_card_button_hover));
    theme_btn->setObjectName(QStringLiteral("theme_btn"));
    ui::set_accessible(theme_btn, {}, u8("Passe de l'apparence sombre à la claire, ou l'inverse"));
    connect(theme_btn, &QPushButton::clicked, this, [this] { context_.toggle_theme(); });
    title_layout->addSpacing(4);
    title_layout->addWidget(theme_btn, 0, Qt::AlignHCenter);
    layout->addWidget(title);

    // Totals, from the store after each quiz and each reset (show_progress).
    QFrame* totals = ui::make_frame(parent, ui::FrameOptions().rounded(10));
    QVBoxLayout* totals_layout = card_layout(totals, 10, 10, 5);
    totals_layout->addWidget(ui::make_label(totals, u8("📈 Statistiques"), heading));
    stats_label = ui::make_label(totals, QString(), ui::LabelOptions().sized(12));
    stats_label->setObjectName(QStringLiteral("stats_label"));
    totals_layout->addWidget(stats_label);
    layout->addWidget(totals);

    // The current quiz.
    QFrame* session = ui::make_frame(parent, ui::FrameOptions().rounded(10));
    QVBoxLayout* session_layout = card_layout(session, 10, 10, 5);
    session_layout->addWidget(ui::make_label(session, u8("📊 Session actuelle"), heading));
    session_info =
        ui::make_label(session, u8("Aucune session"),
                       ui::LabelOptions().sized(11).aligned(Qt::AlignLeft | Qt::AlignVCenter));
    session_info->setObjectName(QStringLiteral("session_info"));
    session_layout->addWidget(session_info, 0, Qt::AlignHCenter);
    layout->addWidget(session);

    // The question map, the only card that grows with the window.
    QFrame* map = ui::make_frame(parent, ui::FrameOptions().rounded(10));
    QVBoxLayout* map_layout = card_layout(map, 5, 10, 5);
    map_layout->addWidget(ui::make_label(map, u8("🗺️ Carte des questions"), heading));
    minimap_scroll = ui::make_scroll_frame(map, ui::ScrollOptions().sized(200, 400));
    minimap_scroll->setObjectName(QStringLiteral("minimap_scroll"));
    minimap_scroll->setMinimumHeight(120);
    minimap_scroll->viewport()->installEventFilter(this);
    auto* map_content = new QVBoxLayout(minimap_scroll->content());
    map_content->setContentsMargins(0, 0, 0, 0);
    minimap_cells =
        new ui::CellGrid(minimap_scroll->content(), map_columns, map_cell_height, map_cell_spacing);
    minimap_cells->setObjectName(QStringLiteral("minimap_cells"));
    ui::set_accessible(minimap_cells, u8("Carte des questions"),
                       u8("Flèches pour choisir une question, Entrée pour y aller"));
    // On a plate of its own: the marker's red would vanish on a wrong answer's cell.
    minimap_cells->set_marker(u8("🔖"), bookmark_marker_px,
                              ui::ColorPair(palette::map_marker_plate));
    connect(minimap_cells, &ui::CellGrid::cell_clicked, this, [this](int index) {
        context_.engine.jump_to_question(static_cast<std::size_t>(index));
    });
    map_content->addWidget(minimap_cells);
    map_content->addStretch(1);
    map_layout->addWidget(minimap_scroll, 1);
    layout->addWidget(map, 1);

    // Keyboard shortcuts.
    QFrame* keys = ui::make_frame(parent, ui::FrameOptions().rounded(10));
    QVBoxLayout* keys_layout = card_layout(keys, 10, 10, 5);
    keys_layout->addWidget(
        ui::make_label(keys, u8("⌨️ Raccourcis"), ui::LabelOptions().sized(12, true)));
    keys_layout->addWidget(
        ui::make_label(
            keys,
            u8("1-4: Sélectionner réponse\nEnter: Valider\n←/→: Navigation\nB: Bookmark\nR: "
               "Recommencer"),
            ui::LabelOptions().sized(10).aligned(Qt::AlignLeft | Qt::AlignVCenter)),
        0, Qt::AlignHCenter);
    layout->addWidget(keys);
}

void QuizTab::show_progress() {
    const ProgressSummary summary = summarize_store(context_.progress_data);
    QString totals = QStringLiteral("Total: %1/%2 (%3)")
                         .arg(summary.total_correct)
                         .arg(summary.total_questions)
                         .arg(qs(summary.rate_text));
    if (summary.waiting_count > 0)
        totals += QLatin1Char('\n') + qs(waiting_text(summary.waiting_count));
    stats_label->setText(totals);
    update_session_info();
}

void QuizTab::update_session_info() {
    session_info->setText(qs(context_.engine.session_text()));
}

std::string QuizTab::module_selector_text() const {
    return module_combo->currentText().toStdString();
}

void QuizTab::display_question() {
    const QuestionRecord* question = context_.engine.displayed_question();
    if (question == nullptr) {
        return;
    }
    const std::optional<std::string>& heading = context_.engine.review_heading();
    review_heading_label->setText(heading ? qs(*heading) : QString());
    review_heading_label->setVisible(heading.has_value());
    progress_label->setText(qs(context_.engine.progress_text()));
    ui::set_progress(progress_bar, context_.engine.progress_fraction());
    score_label->setText(qs(context_.engine.score_text()));
    question_textbox->setPlainText(qs(clean_question_text(question->question)));
    explanation_textbox->clear();
    explanation_textbox->setReadOnly(true);
    feedback_label->clear();

    // Moving on from the keyboard: the new question's first card takes the focus, rather than
    // whatever follows a button that is now disabled.
    const bool moved_by_key = next_btn->hasFocus() || prev_btn->hasFocus();
    cards_->rebuild();
    // After the cards: the figure takes the room they leave.
    figure_view->show_figure(question->figure);
    fit_question_box();

    validate_btn->setEnabled(context_.engine.validate_enabled());
    next_btn->setEnabled(context_.engine.next_enabled());
    prev_btn->setEnabled(context_.engine.prev_enabled());
    show_bookmark_button(context_.engine.bookmark_look());
    apply_button_look(fiftyfifty_btn, context_.engine.fiftyfifty_look());
    update_session_info();
    if (moved_by_key) {
        cards_->focus_first();
    }
}

void QuizTab::update_answer_selection() {
    cards_->update_selection();
}

void QuizTab::show_feedback(const std::string& text, const QuizColor& color) {
    feedback_label->setText(qs(text));
    ui::set_label_color(feedback_label, pair(color));
}

void QuizTab::show_validation(const ValidationFeedback& feedback) {
    cards_->show_validation(feedback.correct_card, feedback.wrong_card);
    show_feedback(feedback.text, feedback.color);
    if (feedback.explanation) {
        explanation_textbox->setPlainText(qs(*feedback.explanation));
    }
    score_label->setText(qs(feedback.score_text));
    const bool validated_by_key = validate_btn->hasFocus();
    validate_btn->setEnabled(false);
    next_btn->setEnabled(context_.engine.next_enabled());
    if (validated_by_key && next_btn->isEnabled()) {
        next_btn->setFocus(Qt::OtherFocusReason);
    }
    update_session_info();
}

void QuizTab::show_fiftyfifty(const std::vector<std::size_t>& eliminated,
                              const ButtonLook& joker_button) {
    cards_->show_eliminated(eliminated);
    apply_button_look(fiftyfifty_btn, joker_button);
}

void QuizTab::show_bookmark_button(const ButtonLook& look) {
    apply_button_look(bookmark_btn, look);
}

void QuizTab::show_timer(const std::string& text) {
    timer_label->setText(qs(text));
}

// Rebuilt whole from the state: one cell per question, in order.
void QuizTab::update_minimap() {
    const QuizEngine& quiz = context_.engine;
    std::vector<ui::CellGrid::Cell> cells;
    std::vector<QString> names;
    cells.reserve(quiz.current_questions().size());
    for (std::size_t i = 0; i < quiz.current_questions().size(); ++i) {
        cells.push_back({QString::number(i + 1), ui::ColorPair(qs(quiz.minimap_cell_color(i))),
                         quiz.is_bookmarked(i)});
        names.push_back(map_cell_name(quiz, i));
    }
    minimap_cells->set_cells(std::move(cells), std::move(names));
    if (quiz.has_quiz())
        minimap_cells->set_current(static_cast<int>(quiz.current_index()));
    show_displayed_cell();
}

// With a figure, the question takes the lines its text needs, and the figure the rest.
void QuizTab::fit_question_box() {
    question_textbox->setFixedHeight(
        figure_view->figure_available() ? ui::text_fit_height(question_textbox, question_box_height)
                                        : question_box_height);
}

// In a long quiz, the displayed question's cell in view, with the grid at its new height.
void QuizTab::show_displayed_cell() {
    if (!context_.engine.has_quiz())
        return;
    const QRect cell = minimap_cells->cell_rect(static_cast<int>(context_.engine.current_index()));
    minimap_scroll->bring_into_view(minimap_cells, cell, map_cell_spacing);
}

// The map's window changes size as the sidebar settles (and with the window): the displayed
// cell would slip out of view at the bottom. Once the scroll area has taken the new size.
bool QuizTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == question_textbox && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        if (resize->size().width() != resize->oldSize().width()) {
            // Once the box has laid its text out at the new width.
            QMetaObject::invokeMethod(
                this, [this] { fit_question_box(); }, Qt::QueuedConnection);
        }
    }
    if (watched == minimap_scroll->viewport() && event->type() == QEvent::Resize &&
        !cell_pending_) {
        cell_pending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                cell_pending_ = false;
                show_displayed_cell();
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace qcm
