#include "bank/typography.h"

#include <map>
#include <regex>

#include "bank/text.h"

namespace qcm::bank_check {
namespace {

constexpr char32_t kNoBreak = 0xA0;

// Any space that is not the no-break one the bank writes everywhere.
bool breakable(char32_t c) {
    return c == ' ' || c == 0x202F || c == 0x2009 || c == 0x2007;
}

bool group_separator(char32_t c) {
    return c == kNoBreak || breakable(c);
}

std::string shown(char32_t c) {
    std::string out;
    append_utf8(out, c);
    return out;
}

// The unit symbol that starts at `at`, whole (no letter or digit glued after it), or "".
const std::string* unit_at(const std::vector<char32_t>& p, std::size_t at) {
    static const std::vector<std::vector<char32_t>> points = [] {
        std::vector<std::vector<char32_t>> out;
        for (const std::string& unit : unit_symbols()) out.push_back(code_points(unit));
        return out;
    }();
    for (std::size_t k = 0; k < points.size(); ++k) {
        const std::string& unit = unit_symbols()[k];
        const std::vector<char32_t>& u = points[k];
        if (at + u.size() > p.size() || !std::equal(u.begin(), u.end(), p.begin() + at))
            continue;
        const std::size_t after = at + u.size();
        if (after < p.size() && (is_letter_or_digit(p[after]) || p[after] == '\'' ||
                                 p[after] == 0x2019 || p[after] == 0xB2 || p[after] == 0xB3))
            continue;
        return &unit;
    }
    return nullptr;
}

void check_punctuation_spaces(const std::vector<char32_t>& p, const std::string& at,
                              std::vector<std::string>& problems) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char32_t c = p[i];
        if (c != ':' && c != ';' && c != '?' && c != '!')
            continue;
        const char32_t before = i > 0 ? p[i - 1] : 0;
        const char32_t after = i + 1 < p.size() ? p[i + 1] : ' ';
        if (before == kNoBreak || before == '(' || before == '/' || before == ':' ||
            before == '?' || before == '!')
            continue;
        // Times (10:30), ratios and addresses (https://) have no space at all.
        const bool closes_a_phrase =
            after == ' ' || after == '\n' || after == 0xBB || after == ')' || i + 1 == p.size();
        const bool glued = is_letter_or_digit(before) || before == 0xBB || before == ')';
        if (breakable(before) || (glued && closes_a_phrase && c != ':')) {
            problems.push_back(at + " : espace insécable attendue avant « " + shown(c) + " »");
            return;
        }
        if (c == ':' && is_letter_or_digit(before) && !is_letter_or_digit(after) && after != '/' &&
            after != '"') {
            problems.push_back(at + " : espace insécable attendue avant « : »");
            return;
        }
    }
}

void check_quotes(const std::vector<char32_t>& p, const std::string& at,
                  std::vector<std::string>& problems) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] == 0xAB && (i + 1 == p.size() || p[i + 1] != kNoBreak)) {
            problems.push_back(at + " : espace insécable attendue après « « » (près de « " +
                               utf8(p, i, i + 16) + " »)");
            return;
        }
        if (p[i] == 0xBB && (i == 0 || p[i - 1] != kNoBreak)) {
            problems.push_back(at + " : espace insécable attendue avant « » » (près de « " +
                               utf8(p, i < 15 ? 0 : i - 15, i + 1) + " »)");
            return;
        }
    }
}

// A number (digits, thousands groups, decimals) ends at `end`; `start` is its first digit.
bool number_ends_at(const std::vector<char32_t>& p, std::size_t end, std::size_t& start) {
    if (end == 0 || !is_digit(p[end - 1]))
        return false;
    start = end - 1;
    while (start > 0 && (is_digit(p[start - 1]) || p[start - 1] == ',' || p[start - 1] == '.' ||
                         (p[start - 1] == kNoBreak && start >= 2 && is_digit(p[start - 2]))))
        --start;
    // A code glued to letters (SCT030, Q1013, A2) is no quantity.
    return start == 0 || !is_letter(p[start - 1]);
}

void check_units(const std::vector<char32_t>& p, const std::string& at,
                 std::vector<std::string>& problems) {
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
        std::size_t start = 0;
        if (!breakable(p[i]) || !number_ends_at(p, i, start))
            continue;
        const std::string* unit = unit_at(p, i + 1);
        if (!unit)
            continue;
        problems.push_back(at + " : espace insécable attendue entre le nombre et son unité (« " +
                           utf8(p, start, i + 1 + code_points(*unit).size()) + " »)");
        return;
    }
    // Hours and minutes stay together: "14 h 30".
    for (std::size_t i = 2; i + 2 < p.size(); ++i) {
        if (p[i] == 'h' && p[i - 1] == kNoBreak && is_digit(p[i - 2]) && breakable(p[i + 1]) &&
            is_digit(p[i + 2])) {
            problems.push_back(at +
                               " : espace insécable attendue entre les heures et les minutes (« " +
                               utf8(p, i - 2, i + 4) + " »)");
            return;
        }
    }
}

void check_thousands(const std::vector<char32_t>& p, const std::string& at,
                     std::vector<std::string>& problems) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        // A number starts here: not inside another one, nor glued to a code's letters.
        if (!is_digit(p[i]) ||
            (i > 0 &&
             (is_digit(p[i - 1]) || p[i - 1] == ',' || p[i - 1] == '.' || is_letter(p[i - 1]) ||
              (group_separator(p[i - 1]) && i >= 2 && is_digit(p[i - 2])))))
            continue;
        std::size_t k = i;
        while (k < p.size() && is_digit(p[k])) ++k;
        if (k - i > 3)
            continue;
        for (;
             k + 3 < p.size() && group_separator(p[k]) && is_digit(p[k + 1]) &&
             is_digit(p[k + 2]) && is_digit(p[k + 3]) && (k + 4 == p.size() || !is_digit(p[k + 4]));
             k += 4) {
            if (breakable(p[k])) {
                std::size_t end = k + 4;
                while (end + 3 < p.size() && group_separator(p[end]) && is_digit(p[end + 1]))
                    end += 4;
                problems.push_back(
                    at + " : espace insécable attendue comme séparateur des milliers (« " +
                    utf8(p, i, std::min(end, p.size())) + " »)");
                return;
            }
        }
    }
}

void check_minus_sign(const std::vector<char32_t>& p, const std::string& at,
                      std::vector<std::string>& problems) {
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        const bool starts = i == 0 || p[i - 1] == ' ' || p[i - 1] == '(' || p[i - 1] == kNoBreak;
        if (p[i] != '-' || !starts || !is_digit(p[i + 1]))
            continue;
        std::size_t k = i + 1;
        while (k < p.size() && (is_digit(p[k]) || p[k] == ',' || p[k] == '.')) ++k;
        while (k < p.size() && is_space(p[k])) ++k;
        if (k < p.size() && p[k] == 0xB0) {
            problems.push_back(at + " : signe moins (−) attendu devant une température");
            return;
        }
    }
}

void check_names(const std::string& text, const std::string& at,
                 std::vector<std::string>& problems) {
    for (const char* wrong : {"1013,25", "1013.25", "1013 hPa"}) {
        if (text.find(wrong) != std::string::npos) {
            problems.push_back(at + " : « 1 013,25 hPa » s'écrit avec une espace des milliers");
            return;
        }
    }
    const struct {
        const char* number;
        const char* name;
    } regulations[] = {{"2019/947", "Règlement d'exécution (UE) 2019/947"},
                       {"2019/945", "Règlement délégué (UE) 2019/945"}};
    for (const auto& r : regulations) {
        const std::string lower_name = "r" + std::string(r.name).substr(1);
        for (std::size_t found = text.find(r.number); found != std::string::npos;
             found = text.find(r.number, found + 1)) {
            const std::size_t prefix = std::string(r.name).size() - std::string(r.number).size();
            const std::string before =
                found >= prefix ? text.substr(found - prefix, prefix) : std::string();
            if (before + r.number != r.name && before + r.number != lower_name) {
                problems.push_back(at + " : le règlement " + r.number + " se nomme « " + r.name +
                                   " »");
                return;
            }
        }
    }
}

}  // namespace

const std::vector<std::string>& unit_symbols() {
    static const std::vector<std::string> units = [] {
        std::vector<std::string> u = {
            "m",  "km",  "cm",  "mm",    "µm",  "NM",  "ft",  "kt",  "kts", "m/s", "km/h",   "cm/s",
            "kg", "g",   "g/L", "g/mol", "mg",  "s",   "ms",  "min", "h",   "°C",  "°F",     "%",
            "‰",  "hPa", "Pa",  "MHz",   "GHz", "kHz", "Hz",  "V",   "mV",  "A",   "mA",     "mAh",
            "Ah", "Wh",  "kWh", "W",     "mW",  "kW",  "J",   "kJ",  "dB",  "dBm", "tr/min", "cd",
            "lx", "N",   "L",   "mL",    "m²",  "m³",  "km²", "°/s"};
        std::stable_sort(u.begin(), u.end(), [](const std::string& a, const std::string& b) {
            return a.size() > b.size();
        });
        return u;
    }();
    return units;
}

void check_typography(const std::string& text, const std::string& at,
                      std::vector<std::string>& problems) {
    const std::vector<char32_t> p = code_points(text);
    check_punctuation_spaces(p, at, problems);
    check_quotes(p, at, problems);
    check_units(p, at, problems);
    check_thousands(p, at, problems);
    if (text.find("...") != std::string::npos)
        problems.push_back(at + " : points de suspension « … » attendus au lieu de « ... »");
    check_minus_sign(p, at, problems);
    check_names(text, at, problems);
}

namespace {

// The bank writes a no-break space inside « » and before ";": in a source's pattern, "\s" stands
// for it too.
std::regex source_pattern(const std::string& pattern, std::regex::flag_type flags = {}) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.compare(i, 2, "\\s") == 0) {
            out += "(?:\\s|\u00a0|\u202f)";
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return std::regex(out, flags | std::regex::ECMAScript);
}

}  // namespace

bool checkable_source(const std::string& source) {
    static const std::vector<std::regex> pinpoints = [] {
        const char* patterns[] = {
            R"(\bart\.\s?\d)",
            R"(\barticles?\s\d)",
            R"(\bUAS\.(OPEN|SPEC|LUC|STS)[.-])",
            R"(\bSERA\.\d{4})",
            R"(\b(AMC|GM)\d*\s+(UAS\.|SERA\.|art|article))",
            // A regulation with the part of it that says so.
            R"(\b(Règlement|règlement|directive)\b[^;]*\b\d{3,4}/\d{1,4}\b[^;]*)"
            R"(\b(annexe|appendice|partie|parties|classes?\s+C\d)\b)",
            R"(\bOACI\b[^;]*\b(Annexe\s\d+|Doc\s\d{4,5})\b)",
            R"(\bAnnexe\s\d+\b[^;]*\bOACI\b)",
            R"(^\s*Annexe\s\d+)",
            R"(\bOMM\b[^;]*(\bcode\b|Atlas international des nuages|\bN°\s?\d+|\btable\b))",
            R"(\bAIP France\b)",
            // A named work by its author and year: (Miller, 1956), (Dawson et Reid, 1997).
            R"(\((?:[A-Z]|É)[A-Za-z'-]+( et (?:[A-Z]|É)[A-Za-z'-]+)?, \d{4}\))",
            R"(\b(chap\.|chapitre|ch\.)\s?\d)",
            R"(§\s?\d)",
            R"(\bSORA\b[^;]*(AMC1 article 11|mitigations?\s+M\d|étape\s\d|annexe\s[A-Z]))",
            // A journal article: « title », journal, volume (and issue), year.
            R"(«.*?»,\s[^,;]+?,\svol\.\s?\d+(,\sn°\s?\d+)?,\s(1[6-9]|20)\d{2}\b)",
            // A standard or a recommendation with its number.
            R"(\bISO\s\d{3,5}\b)",
            R"(\bASTM\s[A-Z]\d{3,4}\b)",
            R"(\b(CEI|IEC)\s\d{5}\b)",
            R"(\bETSI\s(EN|TS|TR|ES)\s\d{3}\s\d{3}\b)",
            R"(\b(UIT-R|ITU-R)\b[^;]*\b(P|M|F|SM|BS|BT|S|V|RS)\.\d{2,4}\b)",
            // A circular with its number: ICAO's, the FAA's advisory circulars and SAFOs.
            R"(\bCirculaire\s\d{2,3}-AN/\d{2,3}\b)",
            R"(\bFAA\b[^;]*\b(AC\s\d{2,3}-\d{1,3}[A-Z]?|SAFO\s\d{5})\b)",
            // A named work (what comes before its first comma, not a topic label "X : Y") and a
            // locator in it: a chapter, section, page, article or table by its title or number,
            // a project's documentation page by its title, a numbered article (BU-410 « … »).
            R"(^\s*[^,:;]+,.*[^A-Za-z](chapitres?|sections?|pages?|articles?|dossier|fiche)"
            R"(|entrées?|élément|appendice|tableaux?|tables?|partie|documentation\b[^;]*?,)\s+«)",
            R"(^\s*[^,:;]+,.*[^A-Za-z](sections?|tableaux?|tables?|élément|figure)\s+)"
            R"([A-Z0-9][A-Z0-9.]*\b)",
            R"(^\s*[^,:;]+,.*\b[A-Z]{2,4}-\d{2,4}[a-z]?\s+«)",
        };
        std::vector<std::regex> out;
        for (const char* p : patterns) out.push_back(source_pattern(p));
        return out;
    }();
    // An example, or whatever manual came with the drone, names nothing a candidate can open.
    static const std::regex vague = source_pattern(
        R"(\bnotice\s(d'utilisation\s)?du\sfabricant\b|\bpar\sex(\.|emple)\b)", std::regex::icase);
    // Banks cite the same sources again and again, and std::regex is slow.
    static std::map<std::string, bool> known;
    if (const auto hit = known.find(source); hit != known.end())
        return hit->second;
    bool checkable = false;
    std::size_t from = 0;
    while (!checkable && from <= source.size()) {
        std::size_t end = source.find(';', from);
        if (end == std::string::npos)
            end = source.size();
        const std::string part = source.substr(from, end - from);
        if (!std::regex_search(part, vague))
            for (const auto& pattern : pinpoints)
                checkable = checkable || std::regex_search(part, pattern);
        from = end + 1;
    }
    known.emplace(source, checkable);
    return checkable;
}

}  // namespace qcm::bank_check
