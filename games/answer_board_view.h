#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "games/board_view.h"

class QFrame;

namespace qcm::ui {
class ScrollFrame;
}

namespace qcm::games {

// What sets one board of yes/no cards apart from the other, besides its card's top part.
struct AnswerBoardLook {
    BoardHeaderLook header;
    const char* container_name;  // the cards' scrolling list, for the tests
    const char* card_name;       // each card is this followed by its position
    int card_radius;
    QString allow_text;
    QString deny_text;
    int list_minimum_height;  // the cards' list never shows less
};

// The frame of a board of answer cards: the header, the progress line, the scrolling cards and
// the two buttons "✓ Valider mes réponses" and "↻ Recommencer", laid out in `owner`.
struct AnswerBoardFrame {
    BoardHeader header;
    QLabel* progress_label = nullptr;
    ui::ScrollFrame* container = nullptr;
    std::unique_ptr<KeyedBoard> cards;
    QPushButton* validate_btn = nullptr;
    QPushButton* reset_btn = nullptr;
};
AnswerBoardFrame make_answer_board_frame(QWidget* owner, const AnswerBoardLook& look,
                                         const std::function<void()>& on_back);

// A card in the board's list, its body laid out top to bottom.
struct AnswerCard {
    QFrame* frame;
    QVBoxLayout* body;
};
AnswerCard make_answer_card(const AnswerBoardFrame& frame, const AnswerBoardLook& look,
                            std::size_t index);
// "✓" or "✗" on green or red, in white.
QLabel* make_result_chip(QWidget* parent, std::size_t index, bool right, int font_size, int radius,
                         QSize size);
// The two answer buttons; the chosen one takes its colour. Returns their row.
QHBoxLayout* add_answer_buttons(const AnswerCard& card, std::size_t index,
                                const std::optional<bool>& answer, const AnswerBoardLook& look,
                                const std::function<void(bool)>& on_answer);
// The explanation in the expected answer's colour: the game's first line, then the reason.
void add_explanation(const AnswerCard& card, std::size_t index, bool expected,
                     const std::function<QLabel*(QWidget* block)>& first_line,
                     const QString& reason);

// Everything an answer card shows: its position, its item, the answer there and whether the
// results are on, so that a card is rebuilt only when one of them changed.
template <class Rules>
std::string answer_card_key(const Rules& rules, std::size_t index) {
    const auto& answer = rules.answers()[index];
    return std::to_string(index) + '|' + rules.shuffled()[index].id + '|' +
           (answer ? (*answer ? "yes" : "no") : "none") + (rules.show_results() ? "|results" : "");
}

// A board of cards shown all at once, each answered yes or no, then validated together (the
// zones and the weather). A game gives its look and its card's top part; the answer buttons,
// the explanation, the progress and the score are the same for both.
template <class Rules>
class AnswerBoardView : public QWidget {
  public:
    using Item = typename Rules::Card;

    void reset_game() {
        rules_.reset_game();
        frame_.header.hide_score();
        frame_.validate_btn->setEnabled(false);
        update_progress();
        display_cards();
    }

    void display_cards() {
        std::vector<KeyedBoard::Entry> entries;
        for (std::size_t i = 0; i < rules_.shuffled().size(); ++i) {
            entries.push_back({answer_card_key(rules_, i), [this, i] { return create_card(i); },
                               [this, i](QWidget* card) { return show_verdict(i, card); }});
        }
        frame_.cards->rebuild(entries);
    }

    void set_answer(std::size_t index, bool answer) {
        if (!rules_.set_answer(index, answer)) {
            return;
        }
        display_cards();
        frame_.validate_btn->setEnabled(rules_.can_validate());
        update_progress();
    }

    void validate_answers() {
        if (!rules_.validate_answers()) {
            return;
        }
        frame_.header.show_score(rules_.score_line(), rules_.verdict());
        display_cards();
        frame_.validate_btn->setEnabled(false);
    }

    const Rules& rules() const { return rules_; }

  protected:
    // The game's constructor calls reset_game() once it can build its cards.
    AnswerBoardView(QWidget* parent, const std::function<void()>& on_back, AnswerBoardLook look)
        : QWidget(parent),
          look_(std::move(look)),
          frame_(make_answer_board_frame(this, look_, on_back)) {
        connect(frame_.validate_btn, &QPushButton::clicked, this, [this] { validate_answers(); });
        connect(frame_.reset_btn, &QPushButton::clicked, this, [this] { reset_game(); });
    }

    // The top of a card: its number badge and its item. Returns the row the chip ends.
    virtual QBoxLayout* add_card_head(const AnswerCard& card, std::size_t index,
                                      const Item& item) = 0;
    // The result's chip at the end of the card's top row.
    virtual void add_result_chip(QBoxLayout* head, std::size_t index) = 0;
    // The explanation's first line, above the reason.
    virtual QLabel* make_answer_line(QWidget* block, std::size_t index, const Item& item) = 0;

  private:
    // What a card's verdict changes in it.
    struct CardParts {
        AnswerCard card{};
        QBoxLayout* head = nullptr;
        QHBoxLayout* buttons = nullptr;  // none once the verdict shows
    };

    QWidget* create_card(std::size_t index) {
        const Item& item = rules_.shuffled()[index];
        CardParts parts{make_answer_card(frame_, look_, index)};
        parts.head = add_card_head(parts.card, index, item);
        if (!rules_.show_results()) {
            parts.buttons =
                add_answer_buttons(parts.card, index, rules_.answers()[index], look_,
                                   [this, index](bool answer) { set_answer(index, answer); });
        } else {
            add_verdict(parts, index);
        }
        if (parts_.size() <= index) {
            parts_.resize(index + 1);
        }
        parts_[index] = parts;
        return parts.card.frame;
    }

    void add_verdict(const CardParts& parts, std::size_t index) {
        const Item& item = rules_.shuffled()[index];
        add_result_chip(parts.head, index);
        add_explanation(
            parts.card, index, rules_.expected(index),
            [&](QWidget* block) { return make_answer_line(block, index, item); }, qt(item.reason));
    }

    // The validation turns the answered card into its verdict where it stands: its top part
    // stays, its buttons give way to the chip and the explanation, as create_card would build
    // them. Rebuilding the ten cards (their wrapped texts measured again, the old ones' styles
    // undone) made the validation slow.
    bool show_verdict(std::size_t index, QWidget* card) {
        if (!rules_.show_results() || index >= parts_.size() || parts_[index].card.frame != card ||
            parts_[index].buttons == nullptr) {
            return false;
        }
        CardParts& parts = parts_[index];
        parts.card.body->removeItem(parts.buttons);
        while (QLayoutItem* item = parts.buttons->takeAt(0)) {
            // Not the sender: the validation comes from the board's own button.
            delete item->widget();
            delete item;
        }
        delete parts.buttons;
        parts.buttons = nullptr;
        add_verdict(parts, index);
        return true;
    }

    void update_progress() { frame_.progress_label->setText(qt(rules_.progress_text())); }

    Rules rules_;
    AnswerBoardLook look_;
    AnswerBoardFrame frame_;
    std::vector<CardParts> parts_;  // by position, of the card built last there
};

}  // namespace qcm::games
