#include "training/answer_cards.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "training/quiz_engine.h"
#include "ui/accessibility.h"
#include "ui/palette.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace qcm {

namespace {

const char* const card_property = "qcm_card";

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

const ui::ColorPair card_border{palette::answer_card_border};
const ui::ColorPair card_fill{palette::answer_card_fill};
const ui::ColorPair card_hover_border{palette::answer_card_hover_border};
const ui::ColorPair card_selected_left_border{palette::answer_card_selected};

QString card_text(const AnswerCard& card) {
    return QStringLiteral("%1. %2").arg(qs(card.letter), qs(card.text));
}

}  // namespace

AnswerCards::AnswerCards(QuizEngine& engine, ui::ScrollFrame* answers_frame)
    : engine_(engine), answers_frame_(answers_frame) {}

QGridLayout* AnswerCards::grid() const {
    return static_cast<QGridLayout*>(answers_frame_->content()->layout());
}

void AnswerCards::rebuild() {
    correct_card_.reset();
    wrong_card_.reset();
    // As many cards as before (nearly every question change): the same widgets take the new
    // texts, and nothing else in the window is built or laid out again.
    if (engine_.cards().size() == card_widgets_.size()) {
        for (std::size_t i = 0; i < card_widgets_.size(); ++i)
            reuse_answer_card(i, engine_.cards()[i]);
    } else {
        ui::clear_layout(grid());
        card_widgets_.clear();
        for (std::size_t i = 0; i < engine_.cards().size(); ++i) {
            add_answer_card(i, engine_.cards()[i]);
        }
        place_cards();
    }
    name_cards();
}

// "Réponse B : 120 m, sélectionnée": the card's letter and text, then what became of it.
void AnswerCards::name_cards() {
    for (std::size_t i = 0; i < card_widgets_.size() && i < engine_.cards().size(); ++i) {
        const AnswerCard& card = engine_.cards()[i];
        QString name = QStringLiteral("Réponse %1\u00a0: %2").arg(qs(card.letter), qs(card.text));
        if (card.eliminated) {
            name += QStringLiteral(", éliminée par le joker");
        }
        if (card.index == engine_.selected_answer()) {
            name += QStringLiteral(", sélectionnée");
        }
        if (correct_card_ == i) {
            name += QStringLiteral(", bonne réponse");
        } else if (wrong_card_ == i) {
            name += QStringLiteral(", réponse fausse");
        }
        ui::set_accessible(card_widgets_[i].frame, name);
    }
}

void AnswerCards::set_columns(int columns) {
    if (columns == columns_)
        return;
    columns_ = columns;
    for (const CardWidgets& card : card_widgets_) grid()->removeWidget(card.frame);
    place_cards();
}

void AnswerCards::place_cards() {
    QGridLayout* cards = grid();
    cards->setColumnStretch(1, columns_ > 1 ? 1 : 0);
    // One column stands beside a figure, often taller than the cards: they stay at the top.
    cards->setAlignment(columns_ > 1 ? Qt::Alignment() : Qt::AlignTop);
    const auto per_row = static_cast<std::size_t>(columns_);
    for (std::size_t i = 0; i < card_widgets_.size(); ++i) {
        cards->addWidget(card_widgets_[i].frame, static_cast<int>(i / per_row),
                         static_cast<int>(i % per_row));
    }
}

int AnswerCards::column_height(int width) const {
    const QMargins margins = grid()->contentsMargins();
    const int card_width = width - margins.left() - margins.right();
    int height = margins.top() + margins.bottom();
    for (std::size_t i = 0; i < card_widgets_.size(); ++i) {
        const QFrame* frame = card_widgets_[i].frame;
        const int card = frame->hasHeightForWidth() ? frame->heightForWidth(card_width)
                                                    : frame->sizeHint().height();
        height += card + (i > 0 ? grid()->verticalSpacing() : 0);
    }
    return height;
}

void AnswerCards::add_answer_card(std::size_t position, const AnswerCard& card) {
    QWidget* content = answers_frame_->content();
    QFrame* frame = ui::make_frame(
        content, ui::FrameOptions().rounded(8).colored(card_fill).bordered(card_border, 2));
    frame->setObjectName(QStringLiteral("answer_card_%1").arg(position));
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(0, 0, 0, 0);
    QLabel* label = ui::make_label(frame, card_text(card),
                                   ui::LabelOptions()
                                       .sized(13)
                                       .aligned(Qt::AlignLeft | Qt::AlignVCenter)
                                       .padded(15, 12)
                                       .wrapped());
    label->setObjectName(QStringLiteral("answer_label_%1").arg(position));
    inner->addWidget(label);
    // Space or Enter on a focused card chooses it, as a click does.
    ui::make_pressable(frame, [this, frame] {
        const int at = card_position_of(frame);
        if (at >= 0 && !engine_.cards()[static_cast<std::size_t>(at)].disabled) {
            engine_.quick_answer(static_cast<std::size_t>(at));
        }
    });
    for (QWidget* widget : {static_cast<QWidget*>(frame), static_cast<QWidget*>(label)}) {
        widget->setProperty(card_property, static_cast<int>(position));
        widget->setCursor(Qt::PointingHandCursor);
        widget->installEventFilter(this);
    }
    card_widgets_.push_back({frame, label});
}

void AnswerCards::reuse_answer_card(std::size_t position, const AnswerCard& card) {
    const CardWidgets& widgets = card_widgets_[position];
    widgets.label->setText(card_text(card));
    ui::change_look(widgets.frame, [](ui::Look& look) {
        look.border = card_border;
        look.border_width = 2;
        look.fill = card_fill;
    });
    ui::set_label_color(widgets.label, ui::theme::text);
    widgets.frame->setCursor(Qt::PointingHandCursor);
    widgets.label->setCursor(Qt::PointingHandCursor);
}

int AnswerCards::card_position_of(QObject* widget) const {
    const QVariant value = widget->property(card_property);
    if (!value.isValid()) {
        return -1;
    }
    // A card of an earlier question lives on until the event loop deletes it: its events
    // are not the current card's.
    const int position = value.toInt();
    if (position < 0 || position >= static_cast<int>(card_widgets_.size()) ||
        position >= static_cast<int>(engine_.cards().size())) {
        return -1;
    }
    const CardWidgets& card = card_widgets_[static_cast<std::size_t>(position)];
    return widget == card.frame || widget == card.label ? position : -1;
}

// Card clicks and hover; a disabled card ignores all three.
bool AnswerCards::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::Enter && type != QEvent::Leave) {
        return false;
    }
    const int position = card_position_of(watched);
    if (position < 0 || engine_.cards()[position].disabled) {
        return false;
    }
    const auto index = static_cast<std::size_t>(position);
    const bool selected = engine_.cards()[index].index == engine_.selected_answer();
    const bool on_frame = watched == card_widgets_[index].frame;
    if (type == QEvent::MouseButtonPress) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            engine_.quick_answer(index);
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

void AnswerCards::paint_border(std::size_t position, CardLook look) {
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
void AnswerCards::paint_card(std::size_t position, CardLook look) {
    ui::ColorPair border = card_border;
    ui::ColorPair fill = card_fill;
    ui::ColorPair text = ui::theme::text;
    int width = 2;
    if (look == CardLook::correct) {
        border = palette::success, width = 4, fill = palette::success_card,
        text = palette::success_text;
    } else if (look == CardLook::wrong) {
        border = palette::danger, width = 4, fill = palette::danger_card,
        text = palette::danger_text;
    } else if (look == CardLook::eliminated) {
        const ui::Look* current = ui::look_of(card_widgets_[position].frame);
        width = current != nullptr ? current->border_width : 2;
        border = palette::subtle, fill = palette::muted, text = palette::subtle;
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

void AnswerCards::update_selection() {
    for (std::size_t i = 0; i < card_widgets_.size() && i < engine_.cards().size(); ++i) {
        const bool selected = engine_.cards()[i].index == engine_.selected_answer();
        paint_border(i, selected ? CardLook::selected : CardLook::normal);
    }
    name_cards();
}

void AnswerCards::show_validation(std::optional<std::size_t> correct_card,
                                  std::optional<std::size_t> wrong_card) {
    correct_card_ = correct_card;
    wrong_card_ = wrong_card;
    for (std::size_t i = 0; i < card_widgets_.size(); ++i) {
        if (correct_card == i) {
            paint_card(i, CardLook::correct);
        } else if (wrong_card == i) {
            paint_card(i, CardLook::wrong);
        }
    }
    name_cards();
}

void AnswerCards::focus_first() {
    if (card_widgets_.empty()) {
        return;
    }
    // The layout shows a new card from the event loop; the focus follows it there.
    QFrame* first = card_widgets_.front().frame;
    QMetaObject::invokeMethod(
        first, [first] { first->setFocus(Qt::TabFocusReason); }, Qt::QueuedConnection);
}

void AnswerCards::show_eliminated(const std::vector<std::size_t>& positions) {
    for (std::size_t position : positions) {
        if (position < card_widgets_.size()) {
            paint_card(position, CardLook::eliminated);
        }
    }
    name_cards();
}

}  // namespace qcm
