#include "training/exam_view.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/exam_attempt.h"
#include "data/exam_table.h"
#include "training/quiz_engine.h"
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

const char* const option_property = "qcm_exam_option";
constexpr int navigator_columns = 8;
constexpr int sidebar_width = 330;

const ui::ColorPair option_fill{palette::answer_card_fill};
const ui::ColorPair option_border{palette::answer_card_border};
const ui::ColorPair option_hover_border{palette::answer_card_hover_border};
const ui::ColorPair chosen_fill{palette::exam_option_chosen_fill};
const ui::ColorPair chosen_border{palette::exam_option_chosen_border};

QVBoxLayout* column(QWidget* parent, int margin, int spacing) {
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    return layout;
}

// A small square of the navigator's colour, and what it means.
QWidget* legend_entry(QWidget* parent, const ui::ColorPair& colour, const QString& text) {
    QWidget* entry = ui::make_frame(parent, ui::FrameOptions().clear());
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QLabel* square = ui::make_label(entry, QString(), ui::LabelOptions().filled(colour, 3));
    square->setFixedSize(14, 14);
    row->addWidget(square);
    row->addWidget(ui::make_label(entry, text, ui::LabelOptions().sized(12)));
    row->addStretch(1);
    return entry;
}

}  // namespace

ExamView::ExamView(QWidget* parent, const std::string& exam_name, const ui::FigureLibrary& figures,
                   Actions actions)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("exam_view"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 5, 10, 5);
    layout->setSpacing(10);

    // The question, its options and the moves, scrolling when an option is long.
    ui::ScrollFrame* main_area =
        ui::make_scroll_frame(this, ui::ScrollOptions()
                                        .colored(palette::quiz_area)
                                        .fitting(ui::ScrollFrame::Fit::content_width));
    main_area->setObjectName(QStringLiteral("exam_main_area"));
    layout->addWidget(main_area, 1);
    QWidget* body = main_area->content();
    QVBoxLayout* main = column(body, 15, 10);

    QWidget* status = ui::make_frame(body, ui::FrameOptions().clear());
    auto* status_row = new QHBoxLayout(status);
    status_row->setContentsMargins(0, 0, 0, 0);
    exam_progress_label = ui::make_label(status, QString(), ui::LabelOptions().sized(16, true));
    exam_progress_label->setObjectName(QStringLiteral("exam_progress_label"));
    status_row->addWidget(exam_progress_label);
    status_row->addSpacing(16);
    exam_module_label = ui::make_label(
        status, QString(), ui::LabelOptions().sized(13).colored(palette::exam_secondary_text));
    exam_module_label->setObjectName(QStringLiteral("exam_module_label"));
    status_row->addWidget(exam_module_label);
    status_row->addStretch(1);
    main->addWidget(status);

    QFrame* question_frame =
        ui::make_frame(body, ui::FrameOptions().rounded(10).bordered(palette::question_border, 2));
    QVBoxLayout* question_column = column(question_frame, 14, 0);
    exam_question_label = ui::make_label(
        question_frame, QString(),
        ui::LabelOptions().sized(15, true).aligned(Qt::AlignLeft | Qt::AlignTop).wrapped());
    exam_question_label->setObjectName(QStringLiteral("exam_question_label"));
    exam_question_label->setTextInteractionFlags(Qt::NoTextInteraction);
    question_column->addWidget(exam_question_label);
    main->addWidget(question_frame);

    // The question's figure between the question and its options, as large as the room the
    // other rows leave; hidden for a question without one.
    figure_view = new ui::FigureView(body, figures);
    figure_view->setObjectName(QStringLiteral("exam_figure_view"));
    main->addWidget(figure_view);

    options_holder = ui::make_frame(body, ui::FrameOptions().clear());
    options_holder->setObjectName(QStringLiteral("exam_options"));
    column(options_holder, 0, 10);
    main->addWidget(options_holder);

    QWidget* moves = ui::make_frame(body, ui::FrameOptions().clear());
    auto* moves_row = new QHBoxLayout(moves);
    moves_row->setContentsMargins(0, 6, 0, 0);
    moves_row->setSpacing(10);
    const auto button = [&](const char* text, const char* name, ui::ButtonOptions options,
                            const std::function<void()>* action) {
        QPushButton* b = ui::make_button(moves, u8(text), options.sized(150, 40).font_size(14));
        b->setObjectName(QString::fromUtf8(name));
        connect(b, &QPushButton::clicked, this, [action] { (*action)(); });
        moves_row->addWidget(b);
        return b;
    };
    exam_prev_btn = button("← Précédente", "exam_prev_btn", {}, &actions_.previous);
    exam_flag_btn = button(
        "🚩 À revoir", "exam_flag_btn",
        ui::ButtonOptions().colored(palette::exam_unflagged).hovered(palette::exam_unflagged_hover),
        &actions_.flag);
    exam_next_btn = button("Suivante →", "exam_next_btn", {}, &actions_.next);
    moves_row->addStretch(1);
    main->addWidget(moves);
    main->addWidget(ui::make_label(
        body,
        u8("⌨️ 1–4 ou A–D : choisir · ← → : question précédente ou suivante · F : "
           "à "
           "revoir"),
        ui::LabelOptions().sized(12).colored(palette::exam_secondary_text).aligned(Qt::AlignLeft)));
    main->addStretch(1);
    figure_view->fill_room_of(main_area);

    // The time, the navigator and the ways out.
    QFrame* sidebar = ui::make_frame(this, ui::FrameOptions().rounded(10));
    sidebar->setObjectName(QStringLiteral("exam_sidebar"));
    sidebar->setFixedWidth(sidebar_width);
    QVBoxLayout* side = column(sidebar, 15, 10);
    QLabel* title = ui::make_label(sidebar, u8("🎓 ") + u8(exam_name),
                                   ui::LabelOptions().sized(15, true).wrapped());
    title->setObjectName(QStringLiteral("exam_title"));
    side->addWidget(title);
    exam_clock_label = ui::make_label(sidebar, QString(), ui::LabelOptions().sized(26, true));
    exam_clock_label->setObjectName(QStringLiteral("exam_clock_label"));
    side->addWidget(exam_clock_label);
    exam_counts_label = ui::make_label(sidebar, QString(), ui::LabelOptions().sized(12).wrapped());
    exam_counts_label->setObjectName(QStringLiteral("exam_counts_label"));
    side->addWidget(exam_counts_label);

    side->addWidget(
        ui::make_label(sidebar, u8("🧭 Questions"), ui::LabelOptions().sized(13, true)), 0,
        Qt::AlignLeft);
    exam_navigator = new ui::CellGrid(sidebar, navigator_columns, 32, 2);
    exam_navigator->setObjectName(QStringLiteral("exam_navigator"));
    ui::set_accessible(exam_navigator, u8("Questions de l'examen"),
                       u8("Flèches pour choisir une question, Entrée pour y aller"));
    exam_navigator->set_marker(u8("🚩"), 11);
    connect(exam_navigator, &ui::CellGrid::cell_clicked, this,
            [this](int index) { actions_.jump(static_cast<std::size_t>(index)); });
    side->addWidget(exam_navigator);
    side->addWidget(legend_entry(sidebar, palette::exam_cell_answered, u8("Répondue")));
    side->addWidget(legend_entry(sidebar, palette::exam_cell_unanswered, u8("Sans réponse")));
    side->addWidget(legend_entry(sidebar, palette::exam_cell_current, u8("Question affichée")));
    side->addWidget(ui::make_label(sidebar, u8("🚩 marquée à revoir"),
                                   ui::LabelOptions().sized(12).aligned(Qt::AlignLeft)));
    side->addSpacing(10);

    QPushButton* finish = ui::make_button(sidebar, u8("Terminer l'examen"),
                                          ui::ButtonOptions()
                                              .sized(300, 42)
                                              .colored(palette::exam_finish)
                                              .hovered(palette::exam_finish_hover)
                                              .font_size(15, true));
    finish->setObjectName(QStringLiteral("exam_finish_btn"));
    connect(finish, &QPushButton::clicked, this, [this] { actions_.finish(); });
    side->addWidget(finish, 0, Qt::AlignHCenter);
    QPushButton* abandon = ui::make_button(
        sidebar, u8("Abandonner"),
        ui::ButtonOptions().sized(300, 32).colored(palette::muted).hovered(palette::muted_hover));
    abandon->setObjectName(QStringLiteral("exam_abandon_btn"));
    connect(abandon, &QPushButton::clicked, this, [this] { actions_.abandon(); });
    side->addWidget(abandon, 0, Qt::AlignHCenter);
    side->addStretch(1);
    layout->addWidget(sidebar);
}

void ExamView::show_attempt(const ExamAttempt& attempt) {
    const std::size_t current = attempt.current;
    const ExamItem& item = attempt.items[current];
    exam_progress_label->setText(
        QStringLiteral("Question %1/%2").arg(current + 1).arg(attempt.items.size()));
    exam_module_label->setText(u8(module_title(item.module)));
    exam_question_label->setText(u8(clean_question_text(item.question.question)));

    if (shown_ != current) {
        shown_ = current;
        ui::clear_layout(options_holder->layout());
        options_.clear();
        const std::vector<int> indices = option_indices(item.question);
        std::size_t position = 0;
        for (const AnswerEntry& entry : item.question.answers) {
            if (entry.index < 2)
                continue;
            QFrame* frame = ui::make_frame(
                options_holder,
                ui::FrameOptions().rounded(8).colored(option_fill).bordered(option_border, 2));
            frame->setObjectName(QStringLiteral("exam_option_%1").arg(position));
            auto* inner = new QVBoxLayout(frame);
            inner->setContentsMargins(0, 0, 0, 0);
            QLabel* label =
                ui::make_label(frame,
                               QStringLiteral("%1. %2").arg(u8(option_letter(position)),
                                                            u8(clean_option_text(entry.answer))),
                               ui::LabelOptions()
                                   .sized(14)
                                   .aligned(Qt::AlignLeft | Qt::AlignVCenter)
                                   .padded(15, 11)
                                   .wrapped());
            label->setObjectName(QStringLiteral("exam_option_label_%1").arg(position));
            inner->addWidget(label);
            for (QWidget* widget : {static_cast<QWidget*>(frame), static_cast<QWidget*>(label)}) {
                widget->setProperty(option_property, static_cast<int>(position));
                widget->setCursor(Qt::PointingHandCursor);
                widget->installEventFilter(this);
            }
            // Space or Enter on a focused option chooses it, as a click does.
            ui::make_pressable(frame, [this, position] { actions_.choose(position); });
            options_holder->layout()->addWidget(frame);
            options_.push_back({frame, label});
            ++position;
        }
        // After the options: the figure takes the room they leave.
        figure_view->show_figure(item.question.figure);
    }
    exam_prev_btn->setEnabled(current > 0);
    exam_next_btn->setEnabled(current + 1 < attempt.items.size());
    update_marks(attempt);
}

void ExamView::update_marks(const ExamAttempt& attempt) {
    paint_options(attempt);
    const bool flagged = attempt.items[attempt.current].flagged;
    exam_flag_btn->setText(flagged ? u8("🚩 Marquée à revoir") : u8("🚩 À revoir"));
    ui::set_button_colors(
        exam_flag_btn, flagged ? palette::exam_flagged : palette::exam_unflagged,
        ui::ColorPair(flagged ? palette::exam_flagged_hover : palette::exam_unflagged_hover));
    exam_counts_label->setText(u8(exam_counts_text(attempt)));
    paint_navigator(attempt);
}

void ExamView::paint_options(const ExamAttempt& attempt) {
    const std::optional<std::size_t> chosen = chosen_position(attempt.items[attempt.current]);
    for (std::size_t i = 0; i < options_.size(); ++i) {
        const bool is_chosen = chosen && *chosen == i;
        // "Réponse B : 120 m, choisie"
        QString name = options_[i].label->text();
        if (const int dot = name.indexOf(QStringLiteral(". ")); dot > 0)
            name = QStringLiteral("Réponse %1\u00a0: %2").arg(name.left(dot), name.mid(dot + 2));
        ui::set_accessible(options_[i].frame,
                           ui::spoken_text(name) + (is_chosen ? u8(", choisie") : QString()));
        ui::change_look(options_[i].frame, [&](ui::Look& look) {
            look.fill = is_chosen ? chosen_fill : option_fill;
            look.border = is_chosen ? chosen_border : option_border;
            look.border_width = is_chosen ? 3 : 2;
        });
    }
}

void ExamView::paint_navigator(const ExamAttempt& attempt) {
    std::vector<ui::CellGrid::Cell> cells;
    std::vector<QString> names;
    cells.reserve(attempt.items.size());
    for (std::size_t i = 0; i < attempt.items.size(); ++i) {
        const ExamItem& item = attempt.items[i];
        const char* fill = i == attempt.current ? palette::exam_cell_current
                           : item.chosen >= 0   ? palette::exam_cell_answered
                                                : palette::exam_cell_unanswered;
        cells.push_back({QString::number(i + 1), ui::ColorPair(fill), item.flagged});
        // "Question 12, répondue, à revoir, affichée"
        names.push_back(QStringLiteral("Question %1").arg(i + 1) +
                        (item.chosen >= 0 ? u8(", répondue") : u8(", non répondue")) +
                        (item.flagged ? u8(", à revoir") : QString()) +
                        (i == attempt.current ? u8(", affichée") : QString()));
    }
    exam_navigator->set_cells(std::move(cells), std::move(names));
    exam_navigator->set_current(static_cast<int>(attempt.current));
}

void ExamView::set_clock(const QString& text, bool urgent) {
    exam_clock_label->setText(text);
    ui::set_label_color(exam_clock_label,
                        urgent ? ui::ColorPair(palette::exam_clock_urgent) : ui::theme::text);
}

// Clicks and hover on the options.
bool ExamView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::Enter && type != QEvent::Leave)
        return false;
    const QVariant value = watched->property(option_property);
    if (!value.isValid())
        return false;
    const auto position = static_cast<std::size_t>(value.toInt());
    // An option of an earlier question lives on until the event loop deletes it.
    if (position >= options_.size() ||
        (watched != options_[position].frame && watched != options_[position].label))
        return false;
    if (type == QEvent::MouseButtonPress) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            actions_.choose(position);
        return false;
    }
    if (watched == options_[position].frame) {
        const ui::Look* look = ui::look_of(options_[position].frame);
        if (look != nullptr && look->border_width == 2) {
            ui::change_look(options_[position].frame, [&](ui::Look& l) {
                l.border = type == QEvent::Enter ? option_hover_border : option_border;
            });
        }
    }
    return false;
}

}  // namespace qcm
