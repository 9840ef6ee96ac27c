#include "bank/spelling.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bank/text.h"

namespace qcm::bank_check {
namespace {

struct Run {
    bool ok = false;
    std::string output;
};

// Runs `command` with `input` in a temporary file whose path replaces "{}".
Run run_on_file(const std::string& command, const std::string& input) {
    char path[] = "/tmp/qcm-bank-words-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return {};
    const bool written =
        ::write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
    ::close(fd);
    Run run;
    if (written) {
        std::string line = command;
        line.replace(line.find("{}"), 2, path);
        if (FILE* out = ::popen((line + " 2>/dev/null").c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
                run.output.append(buffer, n);
            const int status = ::pclose(out);
            run.ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
    }
    ::unlink(path);
    return run;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool is_apostrophe(char32_t c) {
    return c == '\'' || c == 0x2019;
}

// "l'UAS" -> "UAS": elided articles and pronouns are not part of the word.
std::string without_elision(const std::string& word) {
    const std::vector<char32_t> p = code_points(word);
    for (const char* prefix : {"jusqu", "lorsqu", "puisqu", "presqu", "quoiqu", "qu", "l", "d", "j",
                               "m", "n", "s", "t", "c"}) {
        const std::string pre = prefix;
        if (p.size() <= pre.size() + 1 || !is_apostrophe(p[pre.size()]))
            continue;
        bool same = true;
        for (std::size_t i = 0; i < pre.size(); ++i)
            same = same && to_lower(p[i]) == static_cast<char32_t>(pre[i]);
        if (same)
            return utf8(p, pre.size() + 1, p.size());
    }
    return word;
}

bool is_code_or_acronym(const std::string& word) {
    std::size_t letters = 0;
    for (char32_t c : code_points(word)) {
        if (is_digit(c))
            return true;
        if (is_letter(c)) {
            if (!is_upper(c))
                return false;
            ++letters;
        }
    }
    return letters >= 2;
}

bool accepted_word(const std::string& word, const std::set<std::string>& accepted) {
    if (accepted.count(word))
        return true;
    std::vector<char32_t> p = code_points(word);
    if (p.empty())
        return false;
    p[0] = to_lower(p[0]);
    return accepted.count(utf8(p, 0, p.size())) > 0;
}

bool word_char(char32_t c) {
    return is_letter_or_digit(c) || c == '-' || is_apostrophe(c);
}

// Positions (in code points) of `word` standing whole in the text.
std::vector<std::size_t> occurrences(const std::vector<char32_t>& text,
                                     const std::vector<char32_t>& word) {
    std::vector<std::size_t> found;
    if (word.empty())
        return found;
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        if (!std::equal(word.begin(), word.end(), text.begin() + i))
            continue;
        const bool starts = i == 0 || !word_char(text[i - 1]);
        const std::size_t end = i + word.size();
        const bool ends =
            end == text.size() || !(is_letter_or_digit(text[end]) || text[end] == '-');
        if (starts && ends)
            found.push_back(i);
    }
    return found;
}

// Inside ( ) or « »: where a text glosses a term in its own language.
bool bracketed(const std::vector<char32_t>& text, std::size_t at) {
    int brackets = 0, quotes = 0;
    for (std::size_t i = 0; i < at; ++i) {
        brackets += text[i] == '(' ? 1 : text[i] == ')' ? -1 : 0;
        quotes += text[i] == 0xAB ? 1 : text[i] == 0xBB ? -1 : 0;
    }
    return brackets > 0 || quotes > 0;
}

// The words hunspell's English dictionary knows, from its pipe mode: one answer per line.
std::set<std::string> english_words(const std::set<std::string>& words, bool& ran) {
    std::string input;
    std::vector<std::string> order(words.begin(), words.end());
    for (const auto& w : order) input += "^" + w + "\n";
    const Run run = run_on_file("hunspell -d en_US -i UTF-8 -a < {}", input);
    ran = run.ok;
    std::set<std::string> known;
    if (!run.ok)
        return known;
    const std::vector<std::string> lines = lines_of(run.output);
    std::size_t word = 0;
    bool unknown = false;
    for (std::size_t i = 1; i < lines.size() && word < order.size(); ++i) {
        if (!lines[i].empty()) {
            unknown = unknown || lines[i][0] == '&' || lines[i][0] == '#';
            continue;
        }
        if (!unknown)
            known.insert(order[word]);
        ++word;
        unknown = false;
    }
    return known;
}

}  // namespace

SpellingVerdict check_spelling(const std::vector<SpellText>& texts,
                               const std::set<std::string>& accepted) {
    SpellingVerdict verdict;
    std::string input;
    for (const auto& t : texts) {
        std::string line = t.text;
        for (char& c : line) c = (c == '\n' || c == '\r') ? ' ' : c;
        input += line + "\n";
    }
    const Run french = run_on_file("hunspell -d fr -i UTF-8 -l {}", input);
    if (!french.ok) {
        verdict.problems.push_back(
            "hunspell -d fr n'a pas pu vérifier l'orthographe : installez hunspell et hunspell-fr "
            "(scripts/setup)");
        return verdict;
    }
    std::set<std::string> candidates;
    for (std::string word : lines_of(french.output)) {
        while (!word.empty() && word.back() == '.') word.pop_back();
        const std::string bare = without_elision(word);
        if (word.empty() || is_code_or_acronym(bare) || accepted_word(bare, accepted))
            continue;
        candidates.insert(word);
    }
    if (candidates.empty())
        return verdict;
    bool english_ran = false;
    const std::set<std::string> english = english_words(candidates, english_ran);
    if (!english_ran) {
        verdict.problems.push_back(
            "hunspell -d en_US n'a pas pu reconnaître les termes anglais glosés : installez "
            "hunspell-en-us (scripts/setup)");
    }
    std::set<std::string> found;
    std::vector<std::pair<std::string, std::vector<char32_t>>> words;
    for (const auto& word : candidates) words.emplace_back(word, code_points(word));
    for (const auto& t : texts) {
        const std::vector<char32_t> text = code_points(t.text);
        for (const auto& [word, points] : words) {
            if (t.text.find(word) == std::string::npos)
                continue;
            bool wrong = false;
            for (std::size_t at : occurrences(text, points)) {
                found.insert(word);
                wrong = wrong || !(english.count(word) && bracketed(text, at));
            }
            if (!wrong)
                continue;
            verdict.problems.push_back(t.at + " : mot inconnu de hunspell-fr « " + word + " »");
            ++verdict.unknown[word];
        }
    }
    // A word hunspell cut otherwise than whole words are cut here still counts.
    for (const auto& word : candidates) {
        if (!found.count(word)) {
            verdict.problems.push_back("mot inconnu de hunspell-fr « " + word + " »");
            ++verdict.unknown[word];
        }
    }
    return verdict;
}

std::set<std::string> read_word_list(const std::string& path, std::vector<std::string>& problems) {
    std::set<std::string> words;
    std::ifstream in(path);
    if (!in) {
        problems.push_back(path + " illisible");
        return words;
    }
    for (std::string line; std::getline(in, line);) {
        line = line.substr(0, line.find('#'));
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        words.insert(line.substr(first, line.find_last_not_of(" \t\r") - first + 1));
    }
    return words;
}

}  // namespace qcm::bank_check
