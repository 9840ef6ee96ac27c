// The flashcards' rules: the deck, the passes, the marks and the summary.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "games/flashcards/flashcards_rules.h"

namespace {

using qcm::games::FlashcardsDeck;
using qcm::games::rounded_percentage;
using qcm::games::Verdict;

class ListRandom : public qcm::games::RandomSource {
  public:
    explicit ListRandom(std::vector<std::size_t> values = {0}) : values_(std::move(values)) {}
    std::size_t below(std::size_t n) override { return values_[next_++ % values_.size()] % n; }

  private:
    std::vector<std::size_t> values_;
    std::size_t next_ = 0;
};

std::vector<std::string> order(const FlashcardsDeck& deck) {
    std::vector<std::string> questions;
    for (const auto& card : deck.shuffled_cards) {
        questions.push_back(card.question);
    }
    return questions;
}

TEST(FlashcardsDeal, EachPassDealsTheTwentyCardsInAFreshOrder) {
    const auto cards = qcm::games::get_default_flashcards();
    ASSERT_EQ(cards.size(), 20u);
    EXPECT_EQ(cards[0].question, "Quelle masse maximale en sous-catégorie A1\u00a0?");
    EXPECT_EQ(cards[19].question,
              "Peut-on piloter en STS-01 depuis un véhicule en mouvement\u00a0?");

    qcm::games::StdRandomSource random(42);
    FlashcardsDeck deck;
    deck.reset_game(random);
    const auto first = order(deck);
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), 20u);
    EXPECT_EQ(deck.current_card_index, 0u);
    EXPECT_FALSE(deck.show_answer);
    deck.mark_card(true);
    deck.reset_game(random);
    EXPECT_NE(order(deck), first) << "the same order twice in a row";
    EXPECT_EQ(deck.known_count(), 0);
    EXPECT_EQ(deck.current_card_index, 0u);
}

TEST(FlashcardsMarks, EachButtonMarksTheCardOnceFromEitherSide) {
    ListRandom random;
    FlashcardsDeck deck;
    deck.reset_game(random);
    EXPECT_TRUE(deck.flip_card());
    EXPECT_TRUE(deck.show_answer);
    EXPECT_TRUE(deck.flip_card());
    EXPECT_FALSE(deck.show_answer);
    deck.mark_card(true);  // from the question side
    deck.flip_card();
    deck.mark_card(false);  // from the answer side
    EXPECT_FALSE(deck.show_answer) << "the next card shows its question";
    EXPECT_EQ(deck.known_count(), 1);
    EXPECT_EQ(deck.unknown_count(), 1);
    EXPECT_EQ(deck.current_card_index, 2u);
    EXPECT_EQ(deck.known_cards[0].question, deck.shuffled_cards[0].question);
    EXPECT_EQ(deck.unknown_cards[0].question, deck.shuffled_cards[1].question);
}

TEST(FlashcardsSummary, VerdictCountAndRoundedRate) {
    struct Case {
        int known;
        std::string verdict;
        std::string color;
        int percent;
    };
    for (const Case& c :
         {Case{20, "🏆 PARFAIT\u00a0!", "#27ae60", 100},
          Case{15, "🌟 TRÈS BIEN\u00a0!", "#3498db", 75},
          Case{10, "👍 PAS MAL\u00a0!", "#f39c12", 50}, Case{9, "💪 CONTINUEZ\u00a0!", "#e74c3c", 45},
          Case{0, "💪 CONTINUEZ\u00a0!", "#e74c3c", 0}}) {
        SCOPED_TRACE(c.known);
        ListRandom random({3, 1, 4, 1, 5});
        FlashcardsDeck deck;
        deck.reset_game(random);
        for (int i = 0; i < 20; ++i) {
            EXPECT_TRUE(deck.mark_card(i < c.known));
        }
        ASSERT_TRUE(deck.on_summary());
        EXPECT_EQ(deck.verdict(), (Verdict{c.verdict, c.color}));
        EXPECT_EQ(deck.shown_percentage(), c.percent);
        EXPECT_EQ(deck.unknown_count(), 20 - c.known);
        EXPECT_EQ(deck.shown_position(), 19u) << "the progress line stays on the last card";
    }
}

TEST(FlashcardsSummary, HalvesRoundToTheEvenNeighbour) {
    struct Case {
        int part, whole, percent;
    };
    for (const Case& c :
         {Case{1, 8, 12}, Case{3, 8, 38}, Case{5, 8, 62}, Case{7, 8, 88}, Case{1, 3, 33},
          Case{2, 3, 67}, Case{1, 200, 0}, Case{3, 200, 2}, Case{0, 0, 0}}) {
        EXPECT_EQ(rounded_percentage(c.part, c.whole), c.percent) << c.part << "/" << c.whole;
    }
}

TEST(FlashcardsSummary, CardButtonsMarkNothingThere) {
    ListRandom random;
    FlashcardsDeck deck;
    deck.reset_game(random);
    for (int i = 0; i < 20; ++i) {
        deck.mark_card(i % 2 == 0);
    }
    ASSERT_TRUE(deck.on_summary());
    EXPECT_FALSE(deck.mark_card(true));
    EXPECT_FALSE(deck.mark_card(false));
    EXPECT_FALSE(deck.flip_card());
    EXPECT_TRUE(deck.on_summary());
    EXPECT_EQ(deck.known_count(), 10);
    EXPECT_EQ(deck.unknown_count(), 10);
}

TEST(FlashcardsReview, PassesOverTheCardsForReviewUntilAllAreKnown) {
    qcm::games::StdRandomSource random(7);
    FlashcardsDeck deck;
    deck.reset_game(random);
    for (int i = 0; i < 20; ++i) {
        deck.mark_card(i >= 8);  // the first eight for review
    }
    std::set<std::string> for_review;
    for (const auto& card : deck.unknown_cards) {
        for_review.insert(card.question);
    }
    ASSERT_TRUE(deck.review_unknown(random));
    EXPECT_EQ(deck.pass_size(), 8);
    const auto dealt = order(deck);
    EXPECT_EQ(std::set<std::string>(dealt.begin(), dealt.end()), for_review);
    EXPECT_EQ(deck.known_count() + deck.unknown_count(), 0);

    deck.mark_card(true);
    for (int i = 1; i < 8; ++i) {
        deck.mark_card(false);
    }
    EXPECT_EQ(deck.shown_percentage(), 12) << "1 of 8 is 12.5, shown 12";
    EXPECT_EQ(deck.verdict().text, "💪 CONTINUEZ\u00a0!");

    ASSERT_TRUE(deck.review_unknown(random));
    EXPECT_EQ(deck.pass_size(), 7);
    for (int i = 0; i < 7; ++i) {
        deck.mark_card(true);
    }
    EXPECT_EQ(deck.shown_percentage(), 100);
    EXPECT_FALSE(deck.review_unknown(random)) << "no further review once all are known";
    EXPECT_TRUE(deck.on_summary());
}

}  // namespace
