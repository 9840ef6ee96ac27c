// Two questions that ask one fact: their stems with their keys say the same thing, and their
// explanations explain the same thing.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qcm::bank_check {

struct FactText {
    std::string at;  // where the question stands, for the messages
    std::string id;
    std::string stem;
    std::string key;
    std::string explanation;
};

struct SimilarPair {
    std::size_t a = 0, b = 0;  // positions in the list given
    double score = 0;          // the mean of the two below
    double stem_and_key = 0;   // cosine of the stems with their keys, words weighted by rarity
    double explanation = 0;    // cosine of the explanations
};

// At or above this, a pair asks one fact twice unless a reader declared it distinct.
constexpr double kSameFact = 0.5;

// Every pair of questions that may ask one fact, best first. Quoted messages (METAR and TAF
// texts, quoted sentences) are left out of every text. Two keys with numbers, none in common,
// state two facts; so do two keys that share no word with the other question's stem and key.
std::vector<SimilarPair> similar_pairs(const std::vector<FactText>& facts);

// Pairs a reader judged to ask different facts: "id id # why" lines; "#" starts a comment.
// Malformed lines are reported in `problems`.
std::set<std::pair<std::string, std::string>> read_distinct_pairs(
    const std::string& path, std::vector<std::string>& problems);

}  // namespace qcm::bank_check
