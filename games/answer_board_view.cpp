#include "games/answer_board_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/accessibility.h"
#include "ui/palette.h"
#include "ui/widgets.h"

namespace qcm::games {

namespace {

const ui::ColorPair card_text{palette::ink};
const ui::ColorPair neutral_fill{palette::soft_fill};

QString number(std::size_t index) {
    return QString::number(index);
}

}  // namespace

AnswerBoardFrame make_answer_board_frame(QWidget* owner, const AnswerBoardLook& look,
                                         const std::function<void()>& on_back) {
    AnswerBoardFrame frame;
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);

    frame.header = make_board_header(owner, look.header, on_back);
    layout->addWidget(frame.header.frame);

    frame.progress_label =
        ui::make_label(owner, {}, ui::LabelOptions().sized(16, true).colored(palette::muted));
    frame.progress_label->setObjectName(QStringLiteral("progress_label"));
    layout->addWidget(frame.progress_label);

    frame.container =
        ui::make_scroll_frame(owner, ui::ScrollOptions()
                                         .clear()
                                         .fitting(ui::ScrollFrame::Fit::content_width)
                                         .bars(palette::board_bar, palette::board_bar_hover));
    frame.container->setObjectName(QString::fromUtf8(look.container_name));
    // At least one card shows whole.
    frame.container->setMinimumHeight(look.list_minimum_height);
    auto* cards_layout = new QVBoxLayout(frame.container->content());
    cards_layout->setContentsMargins(10, 10, 10, 10);
    cards_layout->setSpacing(20);
    frame.cards = std::make_unique<KeyedBoard>(cards_layout);
    layout->addWidget(frame.container, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    frame.validate_btn = make_wide_button(owner, QStringLiteral("✓ Valider mes réponses"),
                                          palette::success, palette::success_hover, 50, 16);
    frame.validate_btn->setObjectName(QStringLiteral("validate_btn"));
    frame.reset_btn = make_wide_button(owner, QStringLiteral("↻ Recommencer"), palette::muted,
                                       palette::muted_hover, 50, 16);
    frame.reset_btn->setObjectName(QStringLiteral("reset_btn"));
    buttons->addWidget(frame.validate_btn, 1);
    buttons->addWidget(frame.reset_btn, 1);
    layout->addLayout(buttons);
    return frame;
}

AnswerCard make_answer_card(const AnswerBoardFrame& frame, const AnswerBoardLook& look,
                            std::size_t index) {
    QFrame* card =
        ui::make_frame(frame.container->content(),
                       ui::FrameOptions().colored(palette::card).rounded(look.card_radius));
    card->setObjectName(QString::fromUtf8(look.card_name) + number(index));
    auto* body = new QVBoxLayout(card);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    return {card, body};
}

QLabel* make_result_chip(QWidget* parent, std::size_t index, bool right, int font_size, int radius,
                         QSize size) {
    QLabel* chip = ui::make_label(parent, right ? QStringLiteral("✓") : QStringLiteral("✗"),
                                  ui::LabelOptions()
                                      .sized(font_size, true)
                                      .colored(palette::on_color)
                                      .filled(right ? palette::success : palette::danger, radius));
    chip->setObjectName(QStringLiteral("result_chip_") + number(index));
    chip->setFixedSize(size);
    return chip;
}

QHBoxLayout* add_answer_buttons(const AnswerCard& card, std::size_t index,
                                const std::optional<bool>& answer, const AnswerBoardLook& look,
                                const std::function<void(bool)>& on_answer) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 10, 20, 20);
    row->setSpacing(10);
    const bool allowed = answer.has_value() && *answer;
    const bool denied = answer.has_value() && !*answer;
    QPushButton* allow =
        make_wide_button(card.frame, look.allow_text, allowed ? palette::success : neutral_fill,
                         allowed ? palette::success : palette::success_hover, 50, 15,
                         allowed ? ui::ColorPair(palette::on_color) : card_text);
    allow->setObjectName(QStringLiteral("allow_btn_") + number(index));
    QPushButton* deny =
        make_wide_button(card.frame, look.deny_text, denied ? palette::danger : neutral_fill,
                         denied ? palette::danger : palette::danger_hover, 50, 15,
                         denied ? ui::ColorPair(palette::on_color) : card_text);
    deny->setObjectName(QStringLiteral("deny_btn_") + number(index));
    // Each card has the same two buttons: they say which card they answer, and which is chosen.
    const QString about = ui::shown_text(card.frame);
    ui::set_accessible(
        allow,
        ui::spoken_text(look.allow_text) + (allowed ? QStringLiteral(", choisie") : QString()),
        about);
    ui::set_accessible(
        deny, ui::spoken_text(look.deny_text) + (denied ? QStringLiteral(", choisie") : QString()),
        about);
    QObject::connect(allow, &QPushButton::clicked, card.frame, [on_answer] { on_answer(true); });
    QObject::connect(deny, &QPushButton::clicked, card.frame, [on_answer] { on_answer(false); });
    row->addWidget(allow, 1);
    row->addWidget(deny, 1);
    card.body->addLayout(row);
    return row;
}

void add_explanation(const AnswerCard& card, std::size_t index, bool expected,
                     const std::function<QLabel*(QWidget* block)>& first_line,
                     const QString& reason) {
    QFrame* block = ui::make_frame(
        card.frame, ui::FrameOptions()
                        .colored(expected ? palette::success_pale : palette::danger_pale)
                        .rounded(8));
    block->setObjectName(QStringLiteral("explanation_") + number(index));
    auto* lines = new QVBoxLayout(block);
    lines->setContentsMargins(15, 10, 15, 10);
    lines->setSpacing(4);
    lines->addWidget(first_line(block));
    lines->addWidget(ui::make_label(block, reason,
                                    ui::LabelOptions()
                                        .sized(13)
                                        .colored(palette::reason_text)
                                        .aligned(Qt::AlignLeft | Qt::AlignVCenter)
                                        .wrapped(800)));
    auto* holder = new QVBoxLayout;
    holder->setContentsMargins(20, 10, 20, 20);
    holder->addWidget(block);
    card.body->addLayout(holder);
}

}  // namespace qcm::games
