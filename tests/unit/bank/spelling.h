// French spelling of the bank's stems, options and explanations, by Debian's hunspell-fr.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace qcm::bank_check {

struct SpellText {
    std::string at;  // where the text stands, for the messages
    std::string text;
};

struct SpellingVerdict {
    std::vector<std::string> problems;           // one line per text and unknown word
    std::map<std::string, std::size_t> unknown;  // each unknown word, with its texts
};

// Runs `hunspell -d fr -l` over the texts. A word it does not know passes when it is a code or
// an acronym (a digit in it, or two capitals or more and no small letter: METAR, 24012G25KT,
// l'UAS), when it is in `accepted` (also with its first letter as a capital), or when it is an
// English word (for hunspell -d en_US) inside brackets or « », as a term glossed there: NSC
// (nil significant cloud).
SpellingVerdict check_spelling(const std::vector<SpellText>& texts,
                               const std::set<std::string>& accepted);

// One accepted word per line; "#" starts a comment.
std::set<std::string> read_word_list(const std::string& path, std::vector<std::string>& problems);

}  // namespace qcm::bank_check
