#include "games/qcm_interactive/qcm_interactive_game.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "data/question.h"
#include "games/game_widgets.h"
#include "ui/accessibility.h"
#include "ui/palette.h"
#include "ui/style.h"
#include "ui/timers.h"
#include "ui/widgets.h"

namespace qcm::games {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QFrame* white_panel(QWidget* parent, int radius) {
    return ui::make_frame(parent, ui::FrameOptions{}.colored(palette::card).rounded(radius));
}

const ui::ColorPair dark_text{palette::ink};
const ui::ColorPair grey_text{palette::muted};

// A combo box's text sits between 8 px on the left and the 34 px of its arrow, with a margin.
constexpr int combo_text_room = 8 + 34 + 12;

}  // namespace

QCMInteractiveGame::QCMInteractiveGame(QWidget* parent, std::function<void()> on_back,
                                       const ModuleBank* modules_data, GameServices services)
    : QFrame(parent),
      on_back_(std::move(on_back)),
      modules_data_(modules_data != nullptr ? modules_data : &empty_bank_),
      timers_(new ui::Timers(this)) {
    setObjectName(QStringLiteral("qcm_interactive_game"));
    if (services.clock == nullptr) {
        own_clock_ = std::make_unique<SystemClock>();
        services.clock = own_clock_.get();
    }
    if (services.scheduler == nullptr) {
        own_scheduler_ = std::make_unique<ui::TimersScheduler>(*timers_);
        services.scheduler = own_scheduler_.get();
    }
    if (services.random == nullptr) {
        own_random_ = std::make_unique<StdRandomSource>();
        services.random = own_random_.get();
    }
    clock_ = services.clock;
    scheduler_ = services.scheduler;
    random_ = services.random;
    ui::set_look(this, ui::Look{});
    create_ui();
}

QCMInteractiveGame::~QCMInteractiveGame() {
    // The countdown stops with the view, also on a scheduler that outlives it.
    scheduler_->cancel(tick_handle_);
    scheduler_->cancel(pause_handle_);
}

void QCMInteractiveGame::create_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 10);
    layout->setSpacing(20);

    QFrame* header =
        ui::make_frame(this, ui::FrameOptions{}.colored(palette::qcm_header).rounded(15));
    header->setObjectName(QStringLiteral("header"));
    auto* header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(30, 20, 30, 20);
    header_layout->setSpacing(10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(ui::make_label(
        header, QStringLiteral("⚡ QCM Interactif"),
        ui::LabelOptions{}.sized(28, true).colored(palette::on_color).aligned(Qt::AlignLeft)));
    titles->addWidget(ui::make_label(
        header, QStringLiteral("Répondez aux questions le plus rapidement possible\u00a0!"),
        ui::LabelOptions{}.sized(14).colored(palette::qcm_subtitle).aligned(Qt::AlignLeft)));
    header_layout->addLayout(titles, 1);
    if (on_back_) {
        header_layout->addWidget(make_back_button(header, on_back_), 0, Qt::AlignVCenter);
    }
    const HeaderBox score_box = make_header_box(header, palette::light_box, QStringLiteral("SCORE"),
                                                palette::box_caption, QStringLiteral("0"), 32);
    score_label_ = score_box.value;
    score_label_->setObjectName(QStringLiteral("score_label"));
    header_layout->addWidget(score_box.frame);
    const HeaderBox timer_box =
        make_header_box(header, palette::light_box, QStringLiteral("TEMPS"), palette::box_caption,
                        qs(clock_text(quiz_.time_left)), 32);
    timer_label_ = timer_box.value;
    timer_label_->setObjectName(QStringLiteral("timer_label"));
    header_layout->addWidget(timer_box.frame);
    layout->addWidget(header);

    screens_ = new QStackedWidget(this);
    screens_->setObjectName(QStringLiteral("screens"));
    start_screen_ = new QWidget(screens_);
    start_screen_->setObjectName(QStringLiteral("start_screen"));
    game_screen_ = new QWidget(screens_);
    game_screen_->setObjectName(QStringLiteral("game_screen"));
    end_screen_ = new QWidget(screens_);
    end_screen_->setObjectName(QStringLiteral("end_screen"));
    for (QWidget* screen : {start_screen_, game_screen_, end_screen_}) {
        screens_->addWidget(screen);
    }
    layout->addWidget(screens_, 1);

    create_start_screen();
    show_screen(start_screen_);
}

void QCMInteractiveGame::show_screen(QWidget* screen) {
    screens_->setCurrentWidget(screen);
}

void QCMInteractiveGame::create_start_screen() {
    QVBoxLayout* layout = ui::fresh_page_layout(start_screen_);
    QFrame* panel = white_panel(start_screen_, 20);
    panel->setObjectName(QStringLiteral("start_panel"));
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(60, 40, 60, 40);
    inner->setSpacing(10);
    inner->addWidget(ui::make_label(panel, QStringLiteral("🎯 Prêt à commencer\u00a0?"),
                                    ui::LabelOptions{}.sized(32, true).colored(dark_text)));
    inner->addSpacing(20);
    inner->addWidget(ui::make_label(panel, QStringLiteral("Choisissez un module\u00a0:"),
                                    ui::LabelOptions{}.sized(16).colored(grey_text)));
    QStringList modules;
    for (const std::string& name : InteractiveQuiz::module_choices(modules_data_)) {
        modules << qs(name);
    }
    module_combo_ = ui::make_combo(panel, modules, ui::ComboOptions{}.sized(300, 40).font_size(14));
    module_combo_->setObjectName(QStringLiteral("module_combo"));
    ui::set_accessible(module_combo_, QStringLiteral("Module"));
    // Wide enough for the longest module name, in the box and in its list.
    int widest = 0;
    for (const QString& name : modules) {
        widest = std::max(widest, module_combo_->fontMetrics().horizontalAdvance(name));
    }
    module_combo_->setFixedWidth(std::max(300, widest + combo_text_room));
    module_combo_->view()->setTextElideMode(Qt::ElideNone);
    module_combo_->setCurrentIndex(0);
    inner->addWidget(module_combo_, 0, Qt::AlignHCenter);
    inner->addSpacing(10);
    inner->addWidget(ui::make_label(panel, QStringLiteral("Nombre de questions\u00a0:"),
                                    ui::LabelOptions{}.sized(16).colored(grey_text)));
    QStringList counts;
    for (int count : question_counts) {
        counts << QString::number(count);
    }
    count_combo_ = ui::make_combo(panel, counts, ui::ComboOptions{}.sized(300, 40).font_size(14));
    count_combo_->setObjectName(QStringLiteral("count_combo"));
    ui::set_accessible(count_combo_, QStringLiteral("Nombre de questions"));
    count_combo_->setFixedWidth(module_combo_->width());
    count_combo_->setCurrentText(QStringLiteral("10"));
    inner->addWidget(count_combo_, 0, Qt::AlignHCenter);
    inner->addSpacing(20);
    QPushButton* start = ui::make_button(panel, QStringLiteral("🚀 Commencer\u00a0!"),
                                         ui::ButtonOptions{}
                                             .sized(300, 60)
                                             .colored(palette::success)
                                             .hovered(palette::success_hover)
                                             .text_colored(palette::on_color)
                                             .font_size(18, true));
    start->setObjectName(QStringLiteral("start_btn"));
    connect(start, &QPushButton::clicked, this, [this] { start_game(); });
    inner->addWidget(start, 0, Qt::AlignHCenter);

    layout->addStretch(1);
    layout->addWidget(panel, 0, Qt::AlignCenter);
    layout->addStretch(1);
}

void QCMInteractiveGame::start_game() {
    const std::string module = module_combo_->currentText().toStdString();
    const int count = count_combo_->currentText().toInt();
    quiz_.start(modules_data_, module, count, *random_, clock_->steady_now());
    show_screen(game_screen_);
    create_game_screen();
    update_timer();
    display_question();
}

void QCMInteractiveGame::create_game_screen() {
    QVBoxLayout* layout = ui::fresh_page_layout(game_screen_);
    layout->setSpacing(10);
    progress_label_ = ui::make_label(game_screen_, QString(),
                                     ui::LabelOptions{}.sized(16, true).colored(grey_text));
    progress_label_->setObjectName(QStringLiteral("progress_label"));
    layout->addWidget(progress_label_);
    progress_bar_ = ui::make_progress_bar(game_screen_, 10);
    progress_bar_->setObjectName(QStringLiteral("progress_bar"));
    progress_bar_->setFixedWidth(600);
    ui::change_look(progress_bar_, [](ui::Look& look) { look.accent = palette::red; });
    ui::set_progress(progress_bar_, 0.0);
    layout->addWidget(progress_bar_, 0, Qt::AlignHCenter);
    question_frame_ = white_panel(game_screen_, 15);
    question_frame_->setObjectName(QStringLiteral("question_frame"));
    auto* inner = new QVBoxLayout(question_frame_);
    inner->setContentsMargins(40, 40, 40, 40);
    inner->setSpacing(8);
    layout->addWidget(question_frame_, 1);
}

void QCMInteractiveGame::display_question() {
    const GameQuestion* question = quiz_.current();
    if (question == nullptr) {
        end_game();
        return;
    }
    auto* inner = qobject_cast<QVBoxLayout*>(question_frame_->layout());
    ui::clear_layout(inner);
    const std::size_t drawn = quiz_.questions.size();
    const std::size_t position = quiz_.current_question_index;
    ui::set_progress(progress_bar_, static_cast<double>(position + 1) / static_cast<double>(drawn));
    progress_label_->setText(QStringLiteral("Question %1/%2").arg(position + 1).arg(drawn));

    QLabel* text = ui::make_label(
        question_frame_,
        question->question ? qs(*question->question) : QStringLiteral("Question non disponible"),
        ui::LabelOptions{}.sized(20, true).colored(dark_text).wrapped(700));
    text->setObjectName(QStringLiteral("question_label"));
    add_centred(inner, text);
    inner->addSpacing(22);

    auto* options = new QWidget(question_frame_);
    options->setObjectName(QStringLiteral("options"));
    auto* option_layout = new QVBoxLayout(options);
    option_layout->setContentsMargins(0, 0, 0, 0);
    option_layout->setSpacing(8);
    for (std::size_t i = 0; i < question->options.size(); ++i) {
        const GameOption& option = question->options[i];
        if (option.text.empty()) {
            continue;
        }
        const QString label = qs(option_text(i, option));
        QPushButton* button = ui::make_button(options, QString(),
                                              ui::ButtonOptions{}
                                                  .sized(140, 60)
                                                  .colored(palette::soft_fill)
                                                  .hovered(palette::soft_line));
        button->setObjectName(QStringLiteral("option_btn_%1").arg(i));
        button->setAccessibleName(label);
        // A long option wraps inside its button, which grows with it, rather than being cut.
        button->setMaximumHeight(QWIDGETSIZE_MAX);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(8, 10, 8, 10);
        QLabel* option_label = ui::make_label(button, label,
                                              ui::LabelOptions{}
                                                  .sized(16)
                                                  .colored(dark_text)
                                                  .aligned(Qt::AlignLeft | Qt::AlignVCenter)
                                                  .wrapped());
        option_label->setObjectName(QStringLiteral("option_text_%1").arg(i));
        option_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(option_label);
        const int id = option.id;
        connect(button, &QPushButton::clicked, this, [this, id] { check_answer(id); });
        option_layout->addWidget(button);
    }
    inner->addWidget(options);
    inner->addStretch(1);
}

void QCMInteractiveGame::check_answer(int selected_index) {
    if (!quiz_.check_answer(selected_index)) {
        return;
    }
    score_label_->setText(QString::number(quiz_.score));
    pause_handle_ = scheduler_->schedule_after(pause_ms, [this] {
        quiz_.pause_over();
        display_question();
    });
}

void QCMInteractiveGame::update_timer() {
    if (!quiz_.timer_running) {
        return;
    }
    const bool over = quiz_.update_timer(clock_->steady_now());
    timer_label_->setText(qs(clock_text(quiz_.time_left)));
    ui::set_label_color(timer_label_,
                        quiz_.timer_is_red() ? ui::ColorPair(palette::danger) : on_light_box);
    if (over) {
        end_game();
        return;
    }
    tick_handle_ = scheduler_->schedule_after(tick_ms, [this] { update_timer(); });
}

void QCMInteractiveGame::end_game() {
    quiz_.end_game();
    scheduler_->cancel(tick_handle_);
    scheduler_->cancel(pause_handle_);
    show_screen(end_screen_);
    create_end_screen();
}

void QCMInteractiveGame::create_end_screen() {
    QVBoxLayout* layout = ui::fresh_page_layout(end_screen_);
    QFrame* panel = white_panel(end_screen_, 20);
    panel->setObjectName(QStringLiteral("end_panel"));
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(60, 40, 60, 40);
    inner->setSpacing(12);
    const Verdict verdict = quiz_.verdict();
    QLabel* verdict_label = ui::make_label(
        panel, qs(verdict.text), ui::LabelOptions{}.sized(36, true).colored(qs(verdict.color)));
    verdict_label->setObjectName(QStringLiteral("verdict_label"));
    inner->addWidget(verdict_label);
    QLabel* score = ui::make_label(panel, QStringLiteral("Score\u00a0: %1").arg(quiz_.score),
                                   ui::LabelOptions{}.sized(28, true).colored(dark_text));
    score->setObjectName(QStringLiteral("final_score_label"));
    inner->addWidget(score);
    QLabel* correct = ui::make_label(panel,
                                     QStringLiteral("%1/%2 réponses correctes")
                                         .arg(quiz_.correct_count())
                                         .arg(quiz_.questions.size()),
                                     ui::LabelOptions{}.sized(18).colored(grey_text));
    correct->setObjectName(QStringLiteral("correct_label"));
    inner->addWidget(correct);
    if (quiz_.start_time) {
        QLabel* time =
            ui::make_label(panel,
                           QStringLiteral("Temps\u00a0: ") +
                               qs(clock_text(quiz_.elapsed_seconds(clock_->steady_now()))),
                           ui::LabelOptions{}.sized(18).colored(grey_text));
        time->setObjectName(QStringLiteral("time_label"));
        inner->addWidget(time);
    }
    inner->addSpacing(20);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    QPushButton* replay = ui::make_button(panel, QStringLiteral("🔄 Rejouer"),
                                          ui::ButtonOptions{}
                                              .sized(200, 50)
                                              .colored(palette::info)
                                              .hovered(palette::info_hover)
                                              .text_colored(palette::on_color)
                                              .font_size(16, true));
    replay->setObjectName(QStringLiteral("replay_btn"));
    connect(replay, &QPushButton::clicked, this, [this] { restart_game(); });
    buttons->addWidget(replay);
    if (on_back_) {
        QPushButton* back = ui::make_button(panel, QStringLiteral("← Retour"),
                                            ui::ButtonOptions{}
                                                .sized(200, 50)
                                                .colored(palette::muted)
                                                .hovered(palette::muted_hover)
                                                .text_colored(palette::on_color)
                                                .font_size(16, true));
        back->setObjectName(QStringLiteral("end_back_btn"));
        connect(back, &QPushButton::clicked, this, [this] { on_back_(); });
        buttons->addWidget(back);
    }
    buttons->addStretch(1);
    inner->addLayout(buttons);

    layout->addStretch(1);
    layout->addWidget(panel, 0, Qt::AlignCenter);
    layout->addStretch(1);
}

void QCMInteractiveGame::restart_game() {
    quiz_.restart_game();
    create_start_screen();
    show_screen(start_screen_);
    score_label_->setText(QStringLiteral("0"));
    timer_label_->setText(qs(clock_text(quiz_.time_left)));
    ui::set_label_color(timer_label_, on_light_box);
}

}  // namespace qcm::games
