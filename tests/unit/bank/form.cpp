#include "bank/form.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "bank/text.h"

namespace qcm::bank_check {
namespace {

const char* const kAbsolute[] = {"tout",
                                 "tous",
                                 "toute",
                                 "toutes",
                                 "rien",
                                 "jamais",
                                 "toujours",
                                 "seul",
                                 "seule",
                                 "seuls",
                                 "seules",
                                 "seulement",
                                 "uniquement",
                                 "exactement",
                                 "aucun",
                                 "aucune",
                                 "nul",
                                 "nulle",
                                 "systematiquement",
                                 "obligatoirement",
                                 "totalement",
                                 "absolument",
                                 "entierement",
                                 "forcement",
                                 "quel que soit",
                                 "quelle que soit",
                                 "quels que soient",
                                 "quelles que soient",
                                 "en aucun cas",
                                 "n'importe",
                                 "sans exception",
                                 "strictement"};

const std::set<std::string>& stop_words() {
    static const std::set<std::string> stop = {
        "a",     "au",    "aux",  "avec", "ce",  "ces",   "cet",   "cette", "dans", "de",   "des",
        "du",    "elle",  "en",   "est",  "et",  "etre",  "il",    "ils",   "la",   "le",   "les",
        "leur",  "leurs", "lui",  "mais", "ne",  "ni",    "nous",  "on",    "ou",   "par",  "pas",
        "pour",  "qu",    "que",  "qui",  "sa",  "se",    "ses",   "son",   "sont", "sur",  "ta",
        "te",    "tes",   "un",   "une",  "vos", "votre", "vous",  "y",     "d",    "l",    "s",
        "n",     "c",     "j",    "m",    "t",   "plus",  "moins", "tres",  "peut", "doit", "sans",
        "entre", "vers",  "sous", "donc", "car", "si"};
    return stop;
}

bool ascii_word_char(char32_t c, bool apostrophe) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (apostrophe && c == '\'');
}

// re.findall(r"[a-z0-9]+") (or with "'") over the folded text.
std::vector<std::string> tokens(const std::string& text, bool apostrophe) {
    std::vector<std::string> out;
    std::string word;
    for (char32_t c : fold(text)) {
        if (ascii_word_char(c, apostrophe)) {
            word += static_cast<char>(c);
        } else if (!word.empty()) {
            out.push_back(word);
            word.clear();
        }
    }
    if (!word.empty())
        out.push_back(word);
    return out;
}

std::set<std::string> stems(const std::string& text) {
    std::set<std::string> out;
    for (const std::string& w : tokens(text, false)) {
        if (stop_words().count(w) || w.size() < 3)
            continue;
        if (w.size() > 6) {
            out.insert(w.substr(0, 6));
        } else {
            const std::size_t end = w.find_last_not_of("sx");
            out.insert(end == std::string::npos ? w : w.substr(0, end + 1));
        }
    }
    return out;
}

bool has_absolute(const std::string& text) {
    std::string joined = " ";
    for (const std::string& w : tokens(text, true)) joined += w + " ";
    if (joined.size() == 1)
        joined += " ";
    for (const char* a : kAbsolute) {
        if (joined.find(" " + std::string(a) + " ") != std::string::npos)
            return true;
    }
    return false;
}

bool has_digit(const std::string& text) {
    for (char32_t c : code_points(text)) {
        if (is_digit(c))
            return true;
    }
    return false;
}

bool is_group_space(char32_t c) {
    return c == ' ' || c == 0xA0 || c == 0x202F;
}

// The first match of [-−]?\d+(?:[  ]\d{3})*(?:[.,]\d+)? as a number, as the script reads it.
bool first_number(const std::string& text, double& value) {
    const std::vector<char32_t> p = code_points(text);
    for (std::size_t i = 0; i < p.size(); ++i) {
        const bool sign = (p[i] == '-' || p[i] == 0x2212) && i + 1 < p.size() && is_digit(p[i + 1]);
        if (!sign && !is_digit(p[i]))
            continue;
        std::string number = sign ? "-" : "";
        std::size_t k = sign ? i + 1 : i;
        while (k < p.size() && is_digit(p[k])) number += static_cast<char>(p[k++]);
        while (k + 3 < p.size() && is_group_space(p[k]) && is_digit(p[k + 1]) &&
               is_digit(p[k + 2]) && is_digit(p[k + 3])) {
            for (int d = 1; d <= 3; ++d) number += static_cast<char>(p[k + d]);
            k += 4;
        }
        if (k + 1 < p.size() && (p[k] == '.' || p[k] == ',') && is_digit(p[k + 1])) {
            number += '.';
            ++k;
            while (k < p.size() && is_digit(p[k])) number += static_cast<char>(p[k++]);
        }
        value = std::strtod(number.c_str(), nullptr);
        return true;
    }
    return false;
}

// Python's round(x, 9): ties in sums of fractions (1/3 + 1/3 and 2/3) stay ties.
double round9(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9f", x);
    return std::strtod(text, nullptr);
}

std::vector<std::size_t> best(const std::vector<double>& scores) {
    const double top = *std::max_element(scores.begin(), scores.end());
    std::vector<std::size_t> tied;
    for (std::size_t i = 0; i < scores.size(); ++i) {
        if (scores[i] == top)
            tied.push_back(i);
    }
    return tied;
}

double pick_among(const std::vector<std::size_t>& chosen, std::size_t key) {
    return std::find(chosen.begin(), chosen.end(), key) != chosen.end()
               ? 1.0 / static_cast<double>(chosen.size())
               : 0.0;
}

bool is_subset(const std::string& strategy) {
    static const std::set<std::string> subset = {
        "nombre du milieu",           "nombre extrême",
        "seule option chiffrée",      "éviter la seule option chiffrée",
        "seule option sans chiffre",  "éviter les mots absolus",
        "écho de l'énoncé (le plus)", "écho de l'énoncé (le moins)"};
    return subset.count(strategy) > 0;
}

bool is_rank(const std::string& strategy) {
    return strategy.rfind("rang", 0) == 0;
}

// Sums and counts by strategy, in the order the strategies first appear, as the script's dict.
struct Tally {
    struct Entry {
        std::string strategy;
        double sum = 0;
        std::size_t count = 0;
    };
    std::vector<Entry> entries;

    void add(const std::string& strategy, double score) {
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const Entry& e) { return e.strategy == strategy; });
        if (it == entries.end())
            it = entries.insert(entries.end(), Entry{strategy});
        it->sum += score;
        ++it->count;
    }
};

double percent(double part, std::size_t whole) {
    return whole ? 100.0 * part / static_cast<double>(whole) : 0.0;
}

std::string limit_text(double limit) {
    char text[16];
    std::snprintf(text, sizeof text, "%.0f", limit);
    return text;
}

}  // namespace

std::vector<std::pair<std::string, double>> strategies(const FormItem& item) {
    std::vector<std::pair<std::string, double>> out;
    const auto& opts = item.options;
    const std::size_t n = opts.size(), key = item.key;
    std::vector<std::size_t> lengths;
    for (const auto& o : opts) lengths.push_back(code_points(o).size());
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return lengths[a] > lengths[b]; });
    for (std::size_t r = 0; r < n; ++r) {
        std::vector<std::size_t> tied;
        for (std::size_t i = 0; i < n; ++i) {
            if (lengths[i] == lengths[order[r]])
                tied.push_back(i);
        }
        out.emplace_back("rang de longueur " + std::to_string(r + 1), pick_among(tied, key));
    }

    std::vector<bool> digits;
    std::vector<double> values(n);
    bool all_numbers = true;
    for (std::size_t i = 0; i < n; ++i) {
        digits.push_back(has_digit(opts[i]));
        all_numbers = first_number(opts[i], values[i]) && all_numbers;
    }
    if (all_numbers && n >= 4 && std::set<double>(values.begin(), values.end()).size() == n) {
        std::vector<std::size_t> by_value(order.size());
        for (std::size_t i = 0; i < n; ++i) by_value[i] = i;
        std::stable_sort(by_value.begin(), by_value.end(),
                         [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
        out.emplace_back("nombre du milieu",
                         pick_among({by_value.begin() + 1, by_value.end() - 1}, key));
        out.emplace_back("nombre extrême", pick_among({by_value.front(), by_value.back()}, key));
    }
    const auto with_digits =
        static_cast<std::size_t>(std::count(digits.begin(), digits.end(), true));
    if (with_digits == 1) {
        const auto lone = static_cast<std::size_t>(std::find(digits.begin(), digits.end(), true) -
                                                   digits.begin());
        std::vector<std::size_t> others;
        for (std::size_t i = 0; i < n; ++i) {
            if (i != lone)
                others.push_back(i);
        }
        out.emplace_back("seule option chiffrée", pick_among({lone}, key));
        out.emplace_back("éviter la seule option chiffrée", pick_among(others, key));
    }
    if (with_digits + 1 == n) {
        const auto lone = static_cast<std::size_t>(std::find(digits.begin(), digits.end(), false) -
                                                   digits.begin());
        out.emplace_back("seule option sans chiffre", pick_among({lone}, key));
    }

    std::vector<std::size_t> plain;
    for (std::size_t i = 0; i < n; ++i) {
        if (!has_absolute(opts[i]))
            plain.push_back(i);
    }
    if (!plain.empty() && plain.size() < n)
        out.emplace_back("éviter les mots absolus", pick_among(plain, key));

    std::vector<std::set<std::string>> st;
    for (const auto& o : opts) st.push_back(stems(o));
    std::vector<double> sim, dissim;
    for (std::size_t i = 0; i < n; ++i) {
        double s = 0;
        for (std::size_t j = 0; j < n; ++j) {
            if (i == j || (st[i].empty() && st[j].empty()))
                continue;
            std::size_t shared = 0;
            for (const auto& w : st[i]) shared += st[j].count(w);
            s += static_cast<double>(shared) /
                 static_cast<double>(st[i].size() + st[j].size() - shared);
        }
        sim.push_back(round9(s));
        dissim.push_back(-sim.back());
    }
    out.emplace_back("la plus semblable aux autres", pick_among(best(sim), key));
    out.emplace_back("la moins semblable aux autres", pick_among(best(dissim), key));

    const std::set<std::string> stem = stems(item.stem);
    std::vector<double> echo, quiet;
    for (const auto& s : st) {
        std::size_t shared = 0;
        for (const auto& w : stem) shared += s.count(w);
        echo.push_back(static_cast<double>(shared));
        quiet.push_back(-echo.back());
    }
    if (std::set<double>(echo.begin(), echo.end()).size() > 1) {
        out.emplace_back("écho de l'énoncé (le plus)", pick_among(best(echo), key));
        out.emplace_back("écho de l'énoncé (le moins)", pick_among(best(quiet), key));
    }
    return out;
}

FormReport measure_form(const std::vector<std::pair<std::string, std::vector<FormItem>>>& files) {
    FormReport report;
    Tally totals;
    std::size_t questions = 0;
    for (const auto& [name, items] : files) {
        Tally per;
        std::map<std::string, std::vector<std::string>> feeders;
        for (const auto& item : items) {
            for (const auto& [strategy, score] : strategies(item)) {
                per.add(strategy, score);
                totals.add(strategy, score);
                if (score > 0)
                    feeders[strategy].push_back(item.id);
            }
        }
        questions += items.size();
        std::string line = name + " (" + std::to_string(items.size()) + ") : ";
        for (std::size_t k = 0; k < per.entries.size(); ++k) {
            const auto& e = per.entries[k];
            const double value = percent(e.sum, e.count);
            const bool judged = e.count >= kMinimumSubset || !is_subset(e.strategy);
            const double limit = is_rank(e.strategy) ? kGoalRank : kGoalFile;
            const bool missed = judged && value > limit;
            line += (k ? " · " : "") + e.strategy + " " + one_decimal(value) + " %" +
                    (is_subset(e.strategy) ? " /" + std::to_string(e.count) : "") +
                    (missed ? " ✗" : "");
            if (missed) {
                std::string ids;
                for (const auto& id : feeders[e.strategy]) ids += (ids.empty() ? "" : ", ") + id;
                report.problems.push_back(name + ".json : la stratégie « " + e.strategy +
                                          " » marque " + one_decimal(value) + " % (sur " +
                                          std::to_string(e.count) + " questions, " +
                                          limit_text(limit) + " % au plus) ; elle paie sur " + ids);
            }
        }
        report.lines.push_back(line);
    }
    std::string line = "banque (" + std::to_string(questions) + ") : ";
    for (std::size_t k = 0; k < totals.entries.size(); ++k) {
        const auto& e = totals.entries[k];
        const double value = percent(e.sum, e.count);
        const double limit = is_rank(e.strategy) ? kGoalRank : kGoalBank;
        const bool missed = value > limit;
        line += (k ? " · " : "") + e.strategy + " " + one_decimal(value) + " %" +
                (is_subset(e.strategy) ? " /" + std::to_string(e.count) : "") +
                (missed ? " ✗" : "");
        if (missed) {
            report.problems.push_back("banque entière : la stratégie « " + e.strategy +
                                      " » marque " + one_decimal(value) + " % (sur " +
                                      std::to_string(e.count) + " questions, " + limit_text(limit) +
                                      " % au plus)");
        }
    }
    report.lines.push_back(line);
    return report;
}

}  // namespace qcm::bank_check
