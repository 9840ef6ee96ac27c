#include "bank/duplicates.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "bank/text.h"

namespace qcm::bank_check {
namespace {

// Words that every question of the bank may use: they say nothing of its fact.
const std::set<std::string>& stop_words() {
    static const std::set<std::string> stop = {
        "a",     "au",     "aux",   "avec",    "ce",        "ces",      "cet",   "cette", "dans",
        "de",    "des",    "du",    "elle",    "en",        "est",      "et",    "etre",  "il",
        "ils",   "la",     "le",    "les",     "leur",      "leurs",    "lui",   "mais",  "ne",
        "ni",    "nous",   "on",    "ou",      "par",       "pas",      "pour",  "qu",    "que",
        "qui",   "sa",     "se",    "ses",     "son",       "sont",     "sur",   "ta",    "te",
        "tes",   "un",     "une",   "vos",     "votre",     "vous",     "y",     "d",     "l",
        "s",     "n",      "c",     "j",       "m",         "t",        "plus",  "moins", "tres",
        "peut",  "doit",   "sans",  "entre",   "vers",      "sous",     "donc",  "car",   "si",
        "quel",  "quelle", "quels", "quelles", "comment",   "pourquoi", "quoi",  "quand", "faut",
        "fait",  "ont",    "avoir", "lors",    "dont",      "tout",     "toute", "tous",  "toutes",
        "telle", "tel",    "drone", "drones",  "telepilote"};
    return stop;
}

bool ascii_alnum(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::vector<std::string> fact_words(const std::string& text) {
    std::vector<char32_t> p = fold(without_quoted_messages(text));
    // "1 000 m" is one number.
    std::vector<char32_t> joined;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const bool group_space = (p[i] == ' ' || p[i] == 0xA0 || p[i] == 0x202F) && i > 0 &&
                                 is_digit(p[i - 1]) && i + 3 < p.size() && is_digit(p[i + 1]) &&
                                 is_digit(p[i + 2]) && is_digit(p[i + 3]) &&
                                 (i + 4 == p.size() || !ascii_alnum(p[i + 4]));
        if (!group_space)
            joined.push_back(p[i]);
    }
    std::vector<std::string> out;
    for (std::size_t i = 0; i < joined.size();) {
        if (!ascii_alnum(joined[i])) {
            ++i;
            continue;
        }
        std::string w;
        while (i < joined.size() && ascii_alnum(joined[i])) w += static_cast<char>(joined[i++]);
        if (i + 1 < joined.size() && (joined[i] == '.' || joined[i] == ',') &&
            is_digit(joined[i + 1]) && is_digit(static_cast<char32_t>(w.back()))) {
            w += '.';
            ++i;
            while (i < joined.size() && is_digit(joined[i])) w += static_cast<char>(joined[i++]);
        }
        if (i < joined.size() && joined[i] == '\'')
            continue;  // an elided article or pronoun: l', d', qu'
        if (stop_words().count(w))
            continue;
        if (is_digit(static_cast<char32_t>(w[0]))) {
            out.push_back(w);
        } else if (w.size() > 6) {
            out.push_back(w.substr(0, 6));
        } else {
            const std::size_t end = w.find_last_not_of("sx");
            out.push_back(end == std::string::npos ? w : w.substr(0, end + 1));
        }
    }
    return out;
}

using Vector = std::vector<std::pair<std::size_t, double>>;  // (word, weight), sorted, unit norm

Vector weighted(const std::vector<std::string>& words, const std::map<std::string, double>& idf,
                std::map<std::string, std::size_t>& index) {
    std::map<std::size_t, double> counts;
    for (const auto& w : words) {
        const auto at = index.emplace(w, index.size()).first->second;
        counts[at] += idf.at(w);
    }
    double norm = 0;
    for (const auto& [w, x] : counts) norm += x * x;
    norm = std::sqrt(norm);
    Vector v(counts.begin(), counts.end());
    for (auto& [w, x] : v) x = norm > 0 ? x / norm : 0;
    return v;
}

double dot(const Vector& a, const Vector& b) {
    double sum = 0;
    for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (a[i].first < b[j].first) {
            ++i;
        } else if (b[j].first < a[i].first) {
            ++j;
        } else {
            sum += a[i++].second * b[j++].second;
        }
    }
    return sum;
}

std::set<std::string> numbers(const std::vector<std::string>& words) {
    std::set<std::string> out;
    for (const auto& w : words) {
        if (is_digit(static_cast<char32_t>(w[0])))
            out.insert(w);
    }
    return out;
}

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::vector<SimilarPair> similar_pairs(const std::vector<FactText>& facts) {
    struct Words {
        std::vector<std::string> stem_and_key, key, explanation;
    };
    std::vector<Words> words;
    std::map<std::string, std::size_t> df;
    for (const auto& f : facts) {
        Words w;
        w.key = fact_words(f.key);
        w.stem_and_key = fact_words(f.stem);
        w.stem_and_key.insert(w.stem_and_key.end(), w.key.begin(), w.key.end());
        w.explanation = fact_words(f.explanation);
        std::set<std::string> seen(w.stem_and_key.begin(), w.stem_and_key.end());
        seen.insert(w.explanation.begin(), w.explanation.end());
        for (const auto& s : seen) ++df[s];
        words.push_back(std::move(w));
    }
    // Rare words weigh more: "hexacoptère" says more of a fact than "hauteur".
    std::map<std::string, double> idf;
    for (const auto& [w, n] : df)
        idf[w] = std::log(static_cast<double>(facts.size()) / static_cast<double>(n));
    std::map<std::string, std::size_t> index;
    std::vector<Vector> stem_and_key, key, explanation;
    std::vector<std::set<std::string>> key_numbers;
    for (const auto& w : words) {
        stem_and_key.push_back(weighted(w.stem_and_key, idf, index));
        key.push_back(weighted(w.key, idf, index));
        explanation.push_back(weighted(w.explanation, idf, index));
        key_numbers.push_back(numbers(w.key));
    }

    std::vector<SimilarPair> pairs;
    for (std::size_t a = 0; a < facts.size(); ++a) {
        for (std::size_t b = a + 1; b < facts.size(); ++b) {
            SimilarPair p{a, b, 0, dot(stem_and_key[a], stem_and_key[b]),
                          dot(explanation[a], explanation[b])};
            p.score = (p.stem_and_key + p.explanation) / 2;
            if (p.score < 0.3)
                continue;
            // "1 500 ft" and "4 500 ft" are two facts; so are "Juliett" and "X-ray".
            const auto& na = key_numbers[a];
            const auto& nb = key_numbers[b];
            if (!na.empty() && !nb.empty() &&
                std::none_of(na.begin(), na.end(),
                             [&](const std::string& n) { return nb.count(n); }))
                continue;
            if (std::max(dot(key[a], stem_and_key[b]), dot(key[b], stem_and_key[a])) < 0.2)
                continue;
            pairs.push_back(p);
        }
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const SimilarPair& x, const SimilarPair& y) { return x.score > y.score; });
    return pairs;
}

std::set<std::pair<std::string, std::string>> read_distinct_pairs(
    const std::string& path, std::vector<std::string>& problems) {
    std::set<std::pair<std::string, std::string>> pairs;
    std::ifstream in(path);
    if (!in) {
        problems.push_back(path + " illisible");
        return pairs;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string content = trimmed(line.substr(0, line.find('#')));
        if (content.empty())
            continue;
        std::istringstream fields(content);
        std::string a, b, extra;
        fields >> a >> b >> extra;
        if (b.empty() || !extra.empty() || a == b) {
            problems.push_back(path + ", ligne " + std::to_string(number) +
                               " : il faut deux ids distincts, puis « # » et la raison");
            continue;
        }
        pairs.insert(std::minmax(a, b));
    }
    return pairs;
}

}  // namespace qcm::bank_check
