#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "training/training_window.h"
#include "ui/cell_grid.h"
#include "ui/style.h"
#include "ui/widgets.h"
#include "ui/window_keys.h"

namespace qcm {

namespace {

const char* const card_property = "qcm_card";

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}
ui::ColorPair pair(const QuizColor& colour) {
    return {qs(colour.light), qs(colour.dark)};
}

const ui::ColorPair card_border{"#d1d5db", "#4b5563"};
const ui::ColorPair card_fill{"white", "#2d3748"};
const ui::ColorPair card_hover_border{"#3b8ed0", "#1f538d"};
const ui::ColorPair card_selected_left_border{"#27ae60", "#2ecc71"};

void apply_button_look(QPushButton* button, const ButtonLook& look) {
    button->setText(qs(look.text));
    ui::set_button_colors(button, pair(look.color));
    button->setEnabled(look.enabled);
}

}  // namespace

// Bound on the whole window, active whatever widget or tab has the focus.
void QCMAdvanced::setup_keyboard_shortcuts() {
    shortcuts_ = new ui::WindowKeys(
        root,
        [this](const QKeyEvent& key) {
            const QString text = key.text();
            if (text.size() == 1 && text[0] >= QLatin1Char('1') && text[0] <= QLatin1Char('4')) {
                engine_->quick_answer(static_cast<std::size_t>(text[0].unicode() - '1'));
            } else if (key.key() == Qt::Key_Return) {
                if (validate_btn->isEnabled()) {
                    engine_->validate_answer();
                }
            } else if (key.key() == Qt::Key_Left) {
                if (prev_btn->isEnabled()) {
                    engine_->prev_question();
                }
            } else if (key.key() == Qt::Key_Right) {
                if (next_btn->isEnabled()) {
                    engine_->next_question();
                }
            } else if (text == QLatin1String("b")) {
                engine_->toggle_bookmark();
            } else if (text == QLatin1String("r")) {
                engine_->reset_quiz();
            }
        },
        this);
}

std::string QCMAdvanced::module_selector_text() const {
    return module_combo->currentText().toStdString();
}

void QCMAdvanced::display_question() {
    const QuestionRecord* question = engine_->displayed_question();
    if (question == nullptr) {
        return;
    }
    progress_label->setText(qs(engine_->progress_text()));
    ui::set_progress(progress_bar, engine_->progress_fraction());
    score_label->setText(qs(engine_->score_text()));
    question_textbox->setPlainText(qs(clean_question_text(question->question)));
    explanation_textbox->clear();
    explanation_textbox->setReadOnly(true);
    feedback_label->clear();

    ui::clear_layout(answers_frame->content()->layout());
    card_widgets_.clear();
    for (std::size_t i = 0; i < engine_->cards.size(); ++i) {
        add_answer_card(i, engine_->cards[i]);
    }

    validate_btn->setEnabled(engine_->validate_enabled());
    next_btn->setEnabled(engine_->next_enabled());
    prev_btn->setEnabled(engine_->prev_enabled());
    show_bookmark_button(engine_->bookmark_look());
    apply_button_look(fiftyfifty_btn, engine_->fiftyfifty_look());
}

void QCMAdvanced::add_answer_card(std::size_t position, const AnswerCard& card) {
    QWidget* content = answers_frame->content();
    QFrame* frame = ui::make_frame(
        content, ui::FrameSpec().rounded(8).colored(card_fill).bordered(card_border, 2));
    frame->setObjectName(QStringLiteral("answer_card_%1").arg(position));
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(0, 0, 0, 0);
    QLabel* label =
        ui::make_label(frame, QStringLiteral("%1. %2").arg(qs(card.letter), qs(card.text)),
                       ui::LabelSpec()
                           .sized(13)
                           .aligned(Qt::AlignLeft | Qt::AlignVCenter)
                           .padded(15, 12)
                           .wrapped());
    label->setObjectName(QStringLiteral("answer_label_%1").arg(position));
    inner->addWidget(label);
    for (QWidget* widget : {static_cast<QWidget*>(frame), static_cast<QWidget*>(label)}) {
        widget->setProperty(card_property, static_cast<int>(position));
        widget->setCursor(Qt::PointingHandCursor);
        widget->installEventFilter(this);
    }
    auto* grid = static_cast<QGridLayout*>(content->layout());
    grid->addWidget(frame, static_cast<int>(position / 2), static_cast<int>(position % 2));
    card_widgets_.push_back({frame, label});
}

int QCMAdvanced::card_position_of(QObject* widget) const {
    const QVariant value = widget->property(card_property);
    if (!value.isValid()) {
        return -1;
    }
    const int position = value.toInt();
    return position < static_cast<int>(card_widgets_.size()) &&
                   position < static_cast<int>(engine_->cards.size())
               ? position
               : -1;
}

// Card clicks and hover; a disabled card ignores all three.
bool QCMAdvanced::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::Enter && type != QEvent::Leave) {
        return false;
    }
    const int position = card_position_of(watched);
    if (position < 0 || engine_->cards[position].disabled) {
        return false;
    }
    const auto index = static_cast<std::size_t>(position);
    const bool selected = engine_->cards[index].index == engine_->selected_answer;
    const bool on_frame = watched == card_widgets_[index].frame;
    if (type == QEvent::MouseButtonPress) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            engine_->quick_answer(index);
        }
    } else if (type == QEvent::Enter && on_frame) {
        if (!selected) {
            paint_border(index, CardLook::hovered);
        }
    } else if (type == QEvent::Leave && on_frame) {
        paint_border(index, selected ? CardLook::selected_left : CardLook::normal);
    }
    return false;
}

void QCMAdvanced::paint_border(std::size_t position, CardLook look) {
    ui::ColorPair colour = card_border;
    int width = 2;
    switch (look) {
        case CardLook::hovered:
        case CardLook::selected:
            colour = card_hover_border;
            width = 3;
            break;
        case CardLook::selected_left:
            colour = card_selected_left_border;
            width = 3;
            break;
        default:
            break;
    }
    ui::change_look(card_widgets_[position].frame, [&](ui::Look& frame_look) {
        frame_look.border = colour;
        frame_look.border_width = width;
    });
}

// The whole look of a validated or eliminated card: border, background and text.
void QCMAdvanced::paint_card(std::size_t position, CardLook look) {
    ui::ColorPair border = card_border;
    ui::ColorPair fill = card_fill;
    ui::ColorPair text = ui::theme::text;
    int width = 2;
    if (look == CardLook::correct) {
        border = "#27ae60", width = 4, fill = {"#d4edda", "#1e4620"}, text = {"#27ae60", "#2ecc71"};
    } else if (look == CardLook::wrong) {
        border = "#e74c3c", width = 4, fill = {"#f8d7da", "#4a1a1a"}, text = {"#e74c3c", "#ec7063"};
    } else if (look == CardLook::eliminated) {
        const ui::Look* current = ui::look_of(card_widgets_[position].frame);
        width = current != nullptr ? current->border_width : 2;
        border = "#95a5a6", fill = "#7f8c8d", text = "#95a5a6";
    }
    const CardWidgets& card = card_widgets_[position];
    ui::change_look(card.frame, [&](ui::Look& frame_look) {
        frame_look.border = border;
        frame_look.border_width = width;
        frame_look.fill = fill;
    });
    ui::set_label_color(card.label, text);
    if (look == CardLook::eliminated) {
        card.frame->setCursor(Qt::CrossCursor);
        card.label->setCursor(Qt::CrossCursor);
    }
}

void QCMAdvanced::update_answer_selection() {
    for (std::size_t i = 0; i < card_widgets_.size() && i < engine_->cards.size(); ++i) {
        const bool selected = engine_->cards[i].index == engine_->selected_answer;
        paint_border(i, selected ? CardLook::selected : CardLook::normal);
    }
}

void QCMAdvanced::show_feedback(const std::string& text, const QuizColor& color) {
    feedback_label->setText(qs(text));
    ui::set_label_color(feedback_label, pair(color));
}

void QCMAdvanced::show_validation(const ValidationFeedback& feedback) {
    for (std::size_t i = 0; i < card_widgets_.size(); ++i) {
        if (feedback.correct_card == i) {
            paint_card(i, CardLook::correct);
        } else if (feedback.wrong_card == i) {
            paint_card(i, CardLook::wrong);
        }
    }
    show_feedback(feedback.text, feedback.color);
    if (feedback.explanation) {
        explanation_textbox->setPlainText(qs(*feedback.explanation));
    }
    score_label->setText(qs(feedback.score_text));
    validate_btn->setEnabled(false);
    next_btn->setEnabled(true);
}

void QCMAdvanced::show_fiftyfifty(const std::vector<std::size_t>& eliminated,
                                  const ButtonLook& joker_button) {
    for (std::size_t position : eliminated) {
        if (position < card_widgets_.size()) {
            paint_card(position, CardLook::eliminated);
        }
    }
    apply_button_look(fiftyfifty_btn, joker_button);
}

void QCMAdvanced::show_bookmark_button(const ButtonLook& look) {
    apply_button_look(bookmark_btn, look);
}

void QCMAdvanced::show_timer(const std::string& text) {
    timer_label->setText(qs(text));
}

// Rebuilt whole from the state: one cell per question, in order.
void QCMAdvanced::update_minimap() {
    std::vector<ui::CellGrid::Cell> cells;
    cells.reserve(engine_->current_questions.size());
    for (std::size_t i = 0; i < engine_->current_questions.size(); ++i) {
        cells.push_back({QString::number(i + 1), ui::ColorPair(qs(engine_->minimap_cell_color(i))),
                         engine_->is_bookmarked(i)});
    }
    minimap_cells->set_cells(std::move(cells));
}

}  // namespace qcm
