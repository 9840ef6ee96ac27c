#include "games/board_rules.h"

namespace qcm::games {

const VerdictTexts& default_verdicts() {
    static const VerdictTexts texts{"Parfait\u00a0!", "Très bien\u00a0!", "Pas mal\u00a0!",
                                    "Continuez\u00a0!"};
    return texts;
}

std::string board_verdict(int correct, int total, const VerdictTexts& texts) {
    // In integers, so that 0.75 x 10 = 7.5 needs 8 and 0.5 x 10 = 5 takes 5.
    if (correct == total) {
        return texts.perfect;
    }
    if (4 * correct >= 3 * total) {
        return texts.very_good;
    }
    if (2 * correct >= total) {
        return texts.not_bad;
    }
    return texts.keep_going;
}

std::string score_text(int correct, int total) {
    return std::to_string(correct) + "/" + std::to_string(total);
}

std::unique_ptr<RandomSource> default_random() {
    return std::make_unique<StdRandomSource>();
}

}  // namespace qcm::games
