// The question bank in bank/: one JSON file per backend category, each an array of
// {id, question, answers: [{text, isCorrect}], explanation, source}, and for some a figure: the
// id of an SVG file of bank/figures/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bank/duplicates.h"
#include "bank/form.h"
#include "bank/spelling.h"
#include "bank/text.h"
#include "bank/typography.h"
#include "data/figure.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace qcm::bank_check;

// Every category of the loader's module mapping, in its order.
const std::vector<std::string> kCategories = {"reglementation-aerienne",
                                              "performance-humaine",
                                              "procedures-operationnelles",
                                              "communication",
                                              "navigation",
                                              "mesures-attenuation-sol",
                                              "connaissances-uas",
                                              "meteorologie",
                                              "metar",
                                              "brouillard",
                                              "brises-foehn",
                                              "performances-vol-uas",
                                              "mesures-attenuation"};
constexpr std::size_t kMinimumPerCategory = 77;
constexpr std::size_t kOptions = 4;
constexpr std::size_t kMaximumPercentInOnePosition = 30;
constexpr std::size_t kPairsShown = 25;

const fs::path kRepo = QCM_REPO_DIR;
const fs::path kDistinctPairs = kRepo / "tests/fixtures/bank_distinct_pairs.txt";
const fs::path kAcceptedWords = kRepo / "tests/fixtures/bank_words.txt";

bool non_empty_text(const json& value) {
    return value.is_string() && !normalise(value.get<std::string>()).empty();
}

using Bank = std::map<std::string, json>;  // category -> the file's parsed content

// What the bank is checked against beside its files.
struct Context {
    std::map<std::string, std::set<std::string>> retired;    // category -> ids never to reuse
    std::set<std::pair<std::string, std::string>> distinct;  // pairs a reader found distinct
    fs::path figures;  // the figures folder; none named when empty
};

enum class Kind { structure, ids, form, duplicates, sources, typography, figures };

struct Verdict {
    std::map<Kind, std::vector<std::string>> problems;
    std::vector<std::string> spread;  // one line per category: where the right answer stands
    std::vector<std::string> form;    // bank-audit's lines: one per file, then the bank's
    std::vector<std::string> pairs;   // the closest pairs of questions, closest first

    std::vector<std::string> all() const {
        std::vector<std::string> out;
        for (const auto& [kind, lines] : problems)
            out.insert(out.end(), lines.begin(), lines.end());
        return out;
    }
};

bool well_formed_id(const json& row, const std::string& category) {
    static const std::regex digits("-[0-9]{3}");
    if (!row.is_object() || !row.contains("id") || !row["id"].is_string())
        return false;
    const std::string id = row["id"].get<std::string>();
    return id.size() == category.size() + 4 && id.compare(0, category.size(), category) == 0 &&
           std::regex_match(id.substr(category.size()), digits);
}

// "metar.json, metar-012": the id says which question; its position when it has none.
std::string where(const std::string& category, std::size_t number, const json& row) {
    if (well_formed_id(row, category))
        return category + ".json, " + row["id"].get<std::string>();
    return category + ".json, question " + std::to_string(number);
}

std::string position(const std::string& category, std::size_t number) {
    return category + ".json, question " + std::to_string(number);
}

// Checks one row; gives the position of its one correct option, or -1.
int check_row(const json& row, const std::string& at, Verdict& verdict) {
    auto& problems = verdict.problems[Kind::structure];
    if (!row.is_object()) {
        problems.push_back(at + " : une question doit être un objet JSON");
        return -1;
    }
    for (const char* key : {"question", "explanation", "source"}) {
        if (!row.contains(key) || !non_empty_text(row[key])) {
            problems.push_back(at + " : « " + key + " » doit être un texte non vide");
        } else {
            check_typography(row[key].get<std::string>(), at + ", « " + key + " »",
                             verdict.problems[Kind::typography]);
        }
    }
    if (non_empty_text(row.value("source", json())) &&
        !checkable_source(row["source"].get<std::string>())) {
        verdict.problems[Kind::sources].push_back(
            at + ", « source » : « " + row["source"].get<std::string>() +
            " » n'est pas une référence vérifiable ; citez l'article d'un règlement, un AMC ou GM, "
            "une annexe ou un document de l'OACI, une table de code ou une publication de l'OMM, "
            "une norme ou une circulaire avec son numéro, un article de revue (revue, volume, "
            "année), ou un ouvrage nommé avec son chapitre, sa section, sa page ou son tableau");
    }
    const json answers = row.value("answers", json());
    if (!answers.is_array() || answers.size() != kOptions) {
        problems.push_back(at + " : « answers » doit être une liste de " +
                           std::to_string(kOptions) + " options");
        return -1;
    }
    int correct_position = -1;
    int correct_count = 0;
    std::set<std::string> seen;
    bool duplicate = false;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const json& option = answers[i];
        const std::string label = at + ", option " + std::to_string(i + 1);
        if (!option.is_object() || !option.contains("text") || !non_empty_text(option["text"])) {
            problems.push_back(label + " : « text » doit être un texte non vide");
            continue;
        }
        check_typography(option["text"].get<std::string>(), label,
                         verdict.problems[Kind::typography]);
        if (!option.contains("isCorrect") || !option["isCorrect"].is_boolean()) {
            problems.push_back(label + " : « isCorrect » doit être true ou false");
        } else if (option["isCorrect"].get<bool>()) {
            ++correct_count;
            correct_position = static_cast<int>(i);
        }
        duplicate |= !seen.insert(normalise(option["text"].get<std::string>())).second;
    }
    if (duplicate)
        problems.push_back(at + " : options en double");
    if (correct_count != 1) {
        problems.push_back(at + " : " + std::to_string(correct_count) +
                           " bonne(s) réponse(s), il en faut exactement une");
        return -1;
    }
    return correct_position;
}

// A stem and options that are all texts, for the measures over the whole bank.
bool readable_texts(const json& row) {
    if (!row.value("question", json()).is_string())
        return false;
    for (const auto& option : row["answers"]) {
        if (!option.is_object() || !option.value("text", json()).is_string())
            return false;
    }
    return true;
}

// Every question has an id "<its category>-NNN", unique over the bank and never a retired one.
void check_id(const json& row, const std::string& category, std::size_t number,
              const Context& context, std::map<std::string, std::string>& first_use,
              Verdict& verdict) {
    auto& problems = verdict.problems[Kind::ids];
    const std::string at = position(category, number);
    if (!row.is_object() || !row.contains("id") || !row["id"].is_string()) {
        problems.push_back(at +
                           " : « id » absent ou qui n'est pas un texte : chaque question porte "
                           "un id stable « " +
                           category + "-NNN »");
        return;
    }
    const std::string id = row["id"].get<std::string>();
    if (!well_formed_id(row, category)) {
        problems.push_back(at + " : l'id « " + id + " » n'a pas la forme « " + category +
                           "-NNN » (trois chiffres)");
    }
    const auto [first, fresh] = first_use.emplace(id, at);
    if (!fresh)
        problems.push_back(at + " : l'id « " + id + " » est déjà celui de " + first->second);
    const auto retired = context.retired.find(category);
    if (retired != context.retired.end() && retired->second.count(id)) {
        problems.push_back(
            at + " : l'id « " + id + " » est retiré (bank/retired/" + category +
            ".txt) ; une question récrite prend le prochain numéro libre du fichier");
    }
}

// The questions as bank-audit reads them: one right option and two options at least.
std::vector<FormItem> form_items(const json& rows) {
    std::vector<FormItem> items;
    if (!rows.is_array())
        return items;
    for (const auto& row : rows) {
        if (!row.is_object() || !row.value("question", json()).is_string() ||
            !row.value("answers", json()).is_array())
            continue;
        FormItem item;
        item.id = row.value("id", json("?")).is_string() ? row.value("id", std::string("?")) : "?";
        item.stem = row["question"].get<std::string>();
        std::vector<std::size_t> keys;
        bool readable = true;
        for (const auto& option : row["answers"]) {
            if (!option.is_object() || !option.value("text", json()).is_string()) {
                readable = false;
                break;
            }
            if (option.value("isCorrect", false) == true)
                keys.push_back(item.options.size());
            item.options.push_back(option["text"].get<std::string>());
        }
        if (!readable || keys.size() != 1 || item.options.size() < 2)
            continue;
        item.key = keys.front();
        items.push_back(std::move(item));
    }
    return items;
}

// The files in bank-audit's order: sorted by file name ("…-sol.json" before "….json").
std::vector<std::string> audit_order(const Bank& bank) {
    std::vector<std::string> names;
    for (const auto& [name, rows] : bank) names.push_back(name);
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return a + ".json" < b + ".json"; });
    return names;
}

std::string shortened(const std::string& text, std::size_t width) {
    const std::vector<char32_t> p = code_points(text);
    return p.size() <= width ? text : utf8(p, 0, width) + "…";
}

void check_duplicates(const std::vector<FactText>& facts, const Context& context,
                      Verdict& verdict) {
    const std::vector<SimilarPair> pairs = similar_pairs(facts);
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const SimilarPair& p = pairs[k];
        const FactText& a = facts[p.a];
        const FactText& b = facts[p.b];
        const bool distinct = context.distinct.count(std::minmax(a.id, b.id)) > 0;
        const std::string figures = one_decimal(100 * p.score) + " % (énoncés et bonnes réponses " +
                                    one_decimal(100 * p.stem_and_key) + " %, explications " +
                                    one_decimal(100 * p.explanation) + " %)";
        if (k < kPairsShown) {
            verdict.pairs.push_back(figures + (distinct ? " [déclarée distincte]" : "") + "\n    " +
                                    a.at + " : " + shortened(a.stem, 110) + " → " +
                                    shortened(a.key, 60) + "\n    " + b.at + " : " +
                                    shortened(b.stem, 110) + " → " + shortened(b.key, 60));
        }
        if (p.score >= kSameFact && !distinct) {
            verdict.problems[Kind::duplicates].push_back(
                a.at + " et " + b.at + " : même fait demandé deux fois ? ressemblance " + figures +
                " ; gardez le fait dans le fichier qui le possède et faites demander à l'autre un "
                "autre fait de son sujet, ou, s'ils demandent bien deux faits, déclarez la paire "
                "dans tests/fixtures/bank_distinct_pairs.txt");
        }
    }
}

// Each `figure` the id of a sound SVG of the figures folder (the application's own check), and
// each file there the figure of some question: a figure no question shows is a figure unread.
void check_figures(const Bank& bank, const fs::path& folder, Verdict& verdict) {
    auto& problems = verdict.problems[Kind::figures];
    std::set<std::string> used;
    for (const auto& [category, rows] : bank) {
        for (std::size_t i = 0; rows.is_array() && i < rows.size(); ++i) {
            const json& row = rows[i];
            if (!row.is_object() || !row.contains("figure"))
                continue;
            const std::string at = where(category, i + 1, row) + ", « figure »";
            const json& figure = row["figure"];
            if (!figure.is_string() || !qcm::is_figure_id(figure.get<std::string>())) {
                problems.push_back(
                    at + " : " +
                    (figure.is_string()
                         ? "« " + qcm::printable_figure_id(figure.get<std::string>()) + " »"
                         : figure.dump()) +
                    " n'est pas un id de figure (famille-NN, en minuscules)");
                continue;
            }
            const std::string id = figure.get<std::string>();
            used.insert(id);
            if (folder.empty()) {
                problems.push_back(at + " : « " + id + " » nommée sans dossier de figures");
                continue;
            }
            const qcm::FigureFile file = qcm::read_figure(folder.string(), id);
            if (!file.ok())
                problems.push_back(at + " : " + file.problem);
        }
    }
    std::error_code error;
    if (folder.empty() || !fs::exists(folder, error))
        return;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    if (error)
        problems.push_back(folder.string() + " illisible : " + error.message());
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const fs::path file(name);
        const std::string shown = "bank/figures/" + name;
        if (file.extension() != ".svg" || !qcm::is_figure_id(file.stem().string()))
            problems.push_back(shown + " : seules des figures <id>.svg ont leur place ici");
        else if (!used.count(file.stem().string()))
            problems.push_back(shown + " : aucune question ne nomme cette figure");
    }
}

Verdict check_bank(const Bank& bank, const Context& context = {}) {
    Verdict verdict;
    auto& structure = verdict.problems[Kind::structure];
    for (const auto& category : kCategories) {
        if (bank.count(category) == 0)
            structure.push_back(category + ".json absent");
    }
    std::map<std::string, std::string> stems;      // normalised stem -> where it stands first
    std::map<std::string, std::string> first_use;  // id -> where it stands first
    std::vector<FactText> facts;
    std::map<std::string, std::vector<FormItem>> items;
    std::set<std::string> known_ids;
    for (const auto& category : kCategories) {
        const auto file = bank.find(category);
        if (file == bank.end())
            continue;
        const json& rows = file->second;
        if (!rows.is_array()) {
            structure.push_back(category +
                                ".json : le fichier doit contenir une liste de questions");
            continue;
        }
        if (rows.size() < kMinimumPerCategory) {
            structure.push_back(category + ".json : " + std::to_string(rows.size()) +
                                " questions, il en faut au moins " +
                                std::to_string(kMinimumPerCategory));
        }
        std::map<int, std::size_t> positions;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const json& row = rows[i];
            const std::string at = where(category, i + 1, row);
            check_id(row, category, i + 1, context, first_use, verdict);
            if (row.is_object() && row.value("id", json()).is_string())
                known_ids.insert(row["id"].get<std::string>());
            const int key = check_row(row, at, verdict);
            if (key >= 0 && readable_texts(row)) {
                ++positions[key];
                FormItem item;
                item.id = row.value("id", json("?")).is_string() ? row.value("id", std::string("?"))
                                                                 : "?";
                item.stem = row["question"].get<std::string>();
                for (const auto& option : row["answers"])
                    item.options.push_back(option["text"].get<std::string>());
                item.key = static_cast<std::size_t>(key);
                items[category].push_back(item);
                facts.push_back({at, item.id, item.stem, item.options[item.key],
                                 row.value("explanation", json("")).is_string()
                                     ? row["explanation"].get<std::string>()
                                     : std::string()});
            }
            if (row.is_object() && row.contains("question") && row["question"].is_string()) {
                const auto [first, inserted] =
                    stems.emplace(normalise(row["question"].get<std::string>()), at);
                if (!inserted)
                    structure.push_back(at + " : même énoncé que " + first->second);
            }
        }
        std::ostringstream line;
        line << category << " :";
        for (const auto& [spot, count] : positions) {
            line << ' ' << static_cast<char>('A' + spot) << ' ' << count;
            if (count * 100 > kMaximumPercentInOnePosition * rows.size()) {
                structure.push_back(category + ".json : la bonne réponse est en " +
                                    static_cast<char>('A' + spot) + " dans " +
                                    std::to_string(count) + " questions sur " +
                                    std::to_string(rows.size()) + " (" +
                                    std::to_string(kMaximumPercentInOnePosition) + " % au plus)");
            }
        }
        verdict.spread.push_back(line.str());
    }
    std::vector<std::pair<std::string, std::vector<FormItem>>> files;
    for (const auto& name : audit_order(bank)) {
        if (items.count(name))
            files.emplace_back(name, items[name]);
    }
    FormReport form = measure_form(files);
    verdict.form = form.lines;
    verdict.problems[Kind::form] = form.problems;
    check_duplicates(facts, context, verdict);
    for (const auto& [a, b] : context.distinct) {
        for (const auto& id : {a, b}) {
            if (!known_ids.count(id)) {
                verdict.problems[Kind::duplicates].push_back(
                    kDistinctPairs.filename().string() + " : « " + id +
                    " » n'est l'id d'aucune question ; ôtez la paire « " + a + " " + b + " »");
            }
        }
    }
    for (const auto& [category, rows] : bank) {
        if (std::find(kCategories.begin(), kCategories.end(), category) == kCategories.end())
            structure.push_back(category + ".json : catégorie hors du découpage en modules");
    }
    check_figures(bank, context.figures, verdict);
    return verdict;
}

// The stems, options and explanations, for the spelling check.
std::vector<SpellText> spell_texts(const Bank& bank) {
    std::vector<SpellText> texts;
    for (const auto& category : kCategories) {
        const auto file = bank.find(category);
        if (file == bank.end() || !file->second.is_array())
            continue;
        for (std::size_t i = 0; i < file->second.size(); ++i) {
            const json& row = file->second[i];
            if (!row.is_object())
                continue;
            const std::string at = where(category, i + 1, row);
            for (const char* key : {"question", "explanation"}) {
                if (row.value(key, json()).is_string())
                    texts.push_back({at + ", « " + key + " »", row[key].get<std::string>()});
            }
            const json answers = row.value("answers", json());
            for (std::size_t k = 0; answers.is_array() && k < answers.size(); ++k) {
                if (answers[k].is_object() && answers[k].value("text", json()).is_string()) {
                    texts.push_back({at + ", option " + std::to_string(k + 1),
                                     answers[k]["text"].get<std::string>()});
                }
            }
        }
    }
    return texts;
}

Bank read_bank(const fs::path& folder, std::vector<std::string>& problems) {
    Bank bank;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".json")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        try {
            bank[entry.path().stem().string()] = json::parse(text);
        } catch (const json::parse_error& failure) {
            problems.push_back(entry.path().filename().string() + " : JSON illisible (" +
                               failure.what() + ")");
        }
    }
    if (error)
        problems.push_back(folder.string() + " illisible : " + error.message());
    return bank;
}

// bank/retired/<category>.txt: the ids of questions rewritten to ask another fact, one a line.
std::map<std::string, std::set<std::string>> read_retired(const fs::path& folder,
                                                          std::vector<std::string>& problems) {
    std::map<std::string, std::set<std::string>> retired;
    std::error_code error;
    if (!fs::exists(folder, error))
        return retired;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string category = entry.path().stem().string();
        const std::string name = "bank/retired/" + entry.path().filename().string();
        if (entry.path().extension() != ".txt" ||
            std::find(kCategories.begin(), kCategories.end(), category) == kCategories.end()) {
            problems.push_back(name + " : seuls des fichiers <catégorie>.txt ont leur place ici");
            continue;
        }
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            line = line.substr(0, line.find('#'));
            const auto first = line.find_first_not_of(" \t\r");
            if (first == std::string::npos)
                continue;
            const std::string id = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
            if (!well_formed_id(json{{"id", id}}, category)) {
                problems.push_back(name + ", ligne " + std::to_string(number) + " : « " + id +
                                   " » n'est pas un id de la forme « " + category + "-NNN »");
                continue;
            }
            retired[category].insert(id);
        }
    }
    if (error)
        problems.push_back(folder.string() + " illisible : " + error.message());
    return retired;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += "  " + line + "\n";
    return out;
}

std::string answer(int k) {
    static const char* const colours[] = {"rouge", "jaune", "verte", "mauve"};
    return std::string("Réponse ") + colours[k];
}

// A bank that passes: 77 questions per category with their ids, the right answer turning
// A, B, C, D, options of one length and form.
Bank sound_bank() {
    Bank bank;
    int serial = 0;
    for (const auto& category : kCategories) {
        json rows = json::array();
        for (std::size_t i = 0; i < kMinimumPerCategory; ++i, ++serial) {
            json answers = json::array();
            for (int k = 0; k < 4; ++k)
                answers.push_back(
                    {{"text", answer(k)}, {"isCorrect", k == static_cast<int>(i % 4)}});
            char id[16];
            std::snprintf(id, sizeof id, "-%03zu", i + 1);
            rows.push_back({{"id", category + id},
                            {"question", "Question " + std::to_string(serial) + "\u00a0?"},
                            {"answers", answers},
                            {"explanation", "La réponse de la question " + std::to_string(serial) +
                                                " est la bonne."},
                            {"source", "Règlement d'exécution (UE) 2019/947, UAS.OPEN.020"}});
        }
        bank[category] = rows;
    }
    return bank;
}

// Makes question `i` of the category have its right answer at `position`.
void key_at(Bank& b, const char* category, int i, int position) {
    auto& answers = b[category][i]["answers"];
    for (int k = 0; k < 4; ++k) answers[k]["isCorrect"] = k == position;
}

json& key_of(Bank& b, const char* category, int i) {
    for (auto& option : b[category][i]["answers"]) {
        if (option["isCorrect"].get<bool>())
            return option;
    }
    throw std::logic_error("no key");
}

// Lengthens the right option of the first `count` questions of the category.
void longest_keys(Bank& b, const char* category, int count) {
    for (int i = 0; i < count; ++i) {
        auto& key = key_of(b, category, i);
        key["text"] = key["text"].get<std::string>() + " bien plus détaillée";
    }
}

// Options 10 m to 40 m, the right one at the second smallest value.
void numeric_middle_keys(Bank& b, const char* category, int count) {
    for (int i = 0; i < count; ++i) {
        int value = 10;  // the distractors take 10, 30 and 40
        for (auto& option : b[category][i]["answers"]) {
            if (option["isCorrect"].get<bool>()) {
                option["text"] = "20\u00a0m";
                continue;
            }
            option["text"] = std::to_string(value) + "\u00a0m";
            value += value == 10 ? 20 : 10;
        }
    }
}

// Two questions that ask whether a hexacopter survives an engine failure, as the bank once did.
void hexacopter_twice(Bank& b) {
    auto ask = [&](const char* category, int i, const char* stem, const char* key,
                   const char* explanation) {
        b[category][i]["question"] = stem;
        key_of(b, category, i)["text"] = key;
        b[category][i]["explanation"] = explanation;
    };
    ask("connaissances-uas", 3,
        "Quel avantage un hexacoptère peut-il offrir par rapport à un quadricoptère en cas de "
        "panne d'un moteur\u00a0?",
        "Il peut rester contrôlable et se poser",
        "Avec six moteurs, le contrôleur peut compenser la perte de l'un d'eux et garder assez de "
        "contrôle pour se poser\u00a0; un quadricoptère qui perd un moteur ne peut plus tenir son "
        "assiette.");
    ask("performances-vol-uas", 7,
        "Quel avantage un hexacoptère peut-il offrir face à un quadricoptère en cas de panne d'un "
        "moteur\u00a0?",
        "Il peut garder assez de contrôle pour se poser",
        "Avec six moteurs, la poussée des autres peut compenser en partie celle du moteur perdu et "
        "permettre un atterrissage contrôlé\u00a0; un quadricoptère perd en général le contrôle.");
}

TEST(BankValidator, FindsEachFaultOfASmallBank) {
    ASSERT_EQ(joined(check_bank(sound_bank()).all()), "");

    struct Case {
        const char* fault;
        void (*spoil)(Bank&, Context&);
        const char* reported;
    };
    const Case cases[] = {
        {"two right answers",
         [](Bank& b, Context&) { b["metar"][0]["answers"][1]["isCorrect"] = true; },
         "metar.json, metar-001 : 2 bonne(s) réponse(s)"},
        {"no right answer",
         [](Bank& b, Context&) { b["metar"][0]["answers"][0]["isCorrect"] = false; },
         "metar.json, metar-001 : 0 bonne(s) réponse(s)"},
        {"flag as text",
         [](Bank& b, Context&) { b["metar"][2]["answers"][3]["isCorrect"] = "false"; },
         "metar.json, metar-003, option 4 : « isCorrect »"},
        {"same stem up to case, accents' case, spaces and apostrophes",
         [](Bank& b, Context&) {
             b["navigation"][4]["question"] = "Élévation de l'ENGIN\u00a0?";
             b["brouillard"][7]["question"] = "  élévation\u00a0de  l\u2019engin\u00a0?";
         },
         "brouillard.json, brouillard-008 : même énoncé que navigation.json, navigation-005"},
        {"options alike",
         [](Bank& b, Context&) { b["metar"][5]["answers"][2]["text"] = "RÉPONSE  jaune"; },
         "metar.json, metar-006 : options en double"},
        {"three options", [](Bank& b, Context&) { b["metar"][0]["answers"].erase(3); },
         "metar.json, metar-001 : « answers » doit être une liste de 4 options"},
        {"blank explanation", [](Bank& b, Context&) { b["metar"][1]["explanation"] = " \n"; },
         "metar.json, metar-002 : « explanation » doit être un texte non vide"},
        {"no source", [](Bank& b, Context&) { b["metar"][1].erase("source"); },
         "metar.json, metar-002 : « source »"},
        {"stem not a text", [](Bank& b, Context&) { b["metar"][1]["question"] = 12; },
         "metar.json, metar-002 : « question »"},
        {"blank option", [](Bank& b, Context&) { b["metar"][1]["answers"][0]["text"] = ""; },
         "metar.json, metar-002, option 1 : « text »"},
        {"too few questions", [](Bank& b, Context&) { b["communication"].erase(0); },
         "communication.json : 76 questions, il en faut au moins 77"},
        {"missing category", [](Bank& b, Context&) { b.erase("brises-foehn"); },
         "brises-foehn.json absent"},
        {"unknown category", [](Bank& b, Context&) { b["meteo"] = b["metar"]; },
         "meteo.json : catégorie hors du découpage"},
        {"not a list", [](Bank& b, Context&) { b["metar"] = json::object(); },
         "metar.json : le fichier doit contenir une liste"},
        {"right answer mostly in A",
         [](Bank& b, Context&) {
             for (int i : {1, 2, 3, 5}) key_at(b, "metar", i, 0);  // 20 + 4: 24 of 77
         },
         "metar.json : la bonne réponse est en A dans 24 questions sur 77"},

        {"no id", [](Bank& b, Context&) { b["metar"][0].erase("id"); },
         "metar.json, question 1 : « id » absent ou qui n'est pas un texte : chaque question "
         "porte un id stable « metar-NNN »"},
        {"an id of another category",
         [](Bank& b, Context&) { b["metar"][1]["id"] = "meteorologie-002"; },
         "metar.json, question 2 : l'id « meteorologie-002 » n'a pas la forme « metar-NNN »"},
        {"an id of two digits", [](Bank& b, Context&) { b["metar"][1]["id"] = "metar-02"; },
         "metar.json, question 2 : l'id « metar-02 » n'a pas la forme"},
        {"an id twice", [](Bank& b, Context&) { b["brouillard"][3]["id"] = "brouillard-001"; },
         "brouillard.json, question 4 : l'id « brouillard-001 » est déjà celui de "
         "brouillard.json, question 1"},
        {"a retired id in use", [](Bank&, Context& c) { c.retired["metar"] = {"metar-005"}; },
         "metar.json, question 5 : l'id « metar-005 » est retiré (bank/retired/metar.txt)"},

        {"the key the longest option",
         [](Bank& b, Context&) { longest_keys(b, "brouillard", 24); },  // 24 + 53 / 4 of 77
         "brouillard.json : la stratégie « rang de longueur 1 » marque 48.4 % (sur 77 "
         "questions, 30 % au plus) ; elle paie sur brouillard-001, brouillard-002"},
        {"the key the second longest",
         [](Bank& b, Context&) {
             for (int i = 0; i < 31; ++i) {
                 auto& key = key_of(b, "metar", i);
                 key["text"] = key["text"].get<std::string>() + " en plus";
                 auto& other = b["metar"][i]["answers"][(i + 1) % 4];
                 other["text"] = other["text"].get<std::string>() + " bien plus encore";
             }
         },
         "metar.json : la stratégie « rang de longueur 2 » marque 55.2 %"},
        {"the whole bank gives its keys away",
         [](Bank& b, Context&) {
             for (const auto& category : kCategories) longest_keys(b, category.c_str(), 24);
         },
         "banque entière : la stratégie « rang de longueur 1 » marque 48.4 % (sur 1001 "
         "questions, 30 % au plus)"},
        {"the key between the other numbers",
         [](Bank& b, Context&) { numeric_middle_keys(b, "meteorologie", 10); },
         "meteorologie.json : la stratégie « nombre du milieu » marque 50.0 % (sur 10 questions"},
        {"absolute words in the distractors",
         [](Bank& b, Context&) {
             for (int i = 0; i < 12; ++i) {
                 for (int k : {1, 2}) {
                     auto& option = b["metar"][i]["answers"][(i + k) % 4];
                     option["text"] = "Toujours " + option["text"].get<std::string>();
                 }
             }
         },
         "metar.json : la stratégie « éviter les mots absolus » marque 50.0 % (sur 12 questions"},
        {"the key echoes the stem",
         [](Bank& b, Context&) {
             for (int i = 0; i < 12; ++i) key_of(b, "navigation", i)["text"] = "Question posée";
         },
         "navigation.json : la stratégie « écho de l'énoncé (le plus) » marque 100.0 %"},

        {"one fact asked twice", [](Bank& b, Context&) { hexacopter_twice(b); },
         "connaissances-uas.json, connaissances-uas-004 et performances-vol-uas.json, "
         "performances-vol-uas-008 : même fait demandé deux fois ? ressemblance"},
        {"a pair declared distinct that is gone",
         [](Bank&, Context& c) {
             c.distinct.insert({"metar-001", "metar-900"});
         },
         "bank_distinct_pairs.txt : « metar-900 » n'est l'id d'aucune question"},

        {"a bare topic label as source",
         [](Bank& b, Context&) {
             b["brises-foehn"][1]["source"] =
                 "Météorologie aéronautique : brises de mer et de terre";
         },
         "brises-foehn.json, brises-foehn-002, « source » : « Météorologie aéronautique : brises "
         "de mer et de terre » n'est pas une référence vérifiable"},

        {"a plain space before a question mark",
         [](Bank& b, Context&) { b["metar"][2]["question"] = "Que signifie BKN ?"; },
         "metar.json, metar-003, « question » : espace insécable attendue avant « ? »"},
        {"no space before a colon",
         [](Bank& b, Context&) { b["metar"][2]["explanation"] = "Rappel: BKN vaut 5 à 7 octas."; },
         "metar.json, metar-003, « explanation » : espace insécable attendue avant « : »"},
        {"plain spaces inside quotation marks",
         [](Bank& b, Context&) { b["metar"][2]["question"] = "Que signifie « BKN »\u00a0?"; },
         "metar.json, metar-003, « question » : espace insécable attendue après « « »"},
        {"a plain space before the closing quotation mark",
         [](Bank& b, Context&) { b["metar"][2]["question"] = "Que signifie «\u00a0BKN »\u00a0?"; },
         "metar.json, metar-003, « question » : espace insécable attendue avant « » »"},
        {"a plain space between a number and its unit",
         [](Bank& b, Context&) { b["metar"][2]["answers"][1]["text"] = "Jusqu'à 120 m"; },
         "metar.json, metar-003, option 2 : espace insécable attendue entre le nombre et son "
         "unité (« 120 m »)"},
        {"a narrow no-break space before a unit",
         [](Bank& b, Context&) { b["metar"][2]["answers"][1]["text"] = "25\u202fkm/h"; },
         "metar.json, metar-003, option 2 : espace insécable attendue entre le nombre et son "
         "unité (« 25\u202fkm/h »)"},
        {"hours and minutes apart",
         [](Bank& b, Context&) { b["metar"][2]["explanation"] = "Émis à 14\u00a0h 30 UTC."; },
         "metar.json, metar-003, « explanation » : espace insécable attendue entre les heures et "
         "les minutes"},
        {"a plain thousands separator",
         [](Bank& b, Context&) { b["metar"][2]["explanation"] = "Sous 1 000\u00a0ft."; },
         "metar.json, metar-003, « explanation » : espace insécable attendue comme séparateur des "
         "milliers (« 1 000 »)"},
        {"another no-break space as thousands separator",
         [](Bank& b, Context&) { b["metar"][2]["explanation"] = "Sous 10\u202f000\u00a0ft."; },
         "séparateur des milliers (« 10\u202f000 »)"},
        {"three dots",
         [](Bank& b, Context&) { b["metar"][2]["question"] = "Un vent de face réduit..."; },
         "metar.json, metar-003, « question » : points de suspension « … » attendus"},
        {"a hyphen as minus sign",
         [](Bank& b, Context&) { b["meteorologie"][2]["answers"][1]["text"] = "Environ -5 °C"; },
         "meteorologie.json, meteorologie-003, option 2 : signe moins (−) attendu"},
        {"the standard pressure without its thousands space",
         [](Bank& b, Context&) { b["meteorologie"][4]["answers"][1]["text"] = "1013,25 hPa"; },
         "meteorologie.json, meteorologie-005, option 2 : « 1 013,25 hPa »"},
        {"the regulation named another way",
         [](Bank& b, Context&) {
             b["navigation"][0]["source"] = "Règlement (UE) 2019/947, article 4";
         },
         "navigation.json, navigation-001, « source » : le règlement 2019/947 se nomme"},
    };
    for (const auto& c : cases) {
        Bank bank = sound_bank();
        Context context;
        c.spoil(bank, context);
        const std::string problems = joined(check_bank(bank, context).all());
        EXPECT_NE(problems.find(c.reported), std::string::npos)
            << c.fault << ": expected \"" << c.reported << "\" among\n"
            << problems;
    }
}

TEST(BankValidator, AcceptsWhatIsNoFault) {
    struct Case {
        const char* what;
        void (*change)(Bank&, Context&);
    };
    const Case cases[] = {
        {"23 of 77 in one position",
         [](Bank& b, Context&) {
             for (int i : {1, 2, 3}) key_at(b, "metar", i, 0);
         }},
        {"the key the longest in 3 of 77", [](Bank& b, Context&) { longest_keys(b, "metar", 3); }},
        {"a retired id no question uses",
         [](Bank&, Context& c) { c.retired["metar"] = {"metar-078"}; }},
        {"times, addresses and codes without spaces",
         [](Bank& b, Context&) {
             b["metar"][0]["explanation"] = "Observation à 10:30 UTC, voir https://example.org.";
             b["metar"][1]["question"] = "Que signifie «\u00a0M02/M04\u00a0» dans un METAR\u00a0?";
             b["metar"][2]["question"] =
                 "Dans «\u00a0METAR LFPG 201030Z 24012G25KT 9999 SCT030 12/07 Q1013 NOSIG\u00a0», "
                 "que signifie 9999\u00a0?";
             b["metar"][3]["explanation"] =
                 "Règlement d'exécution (UE) 2019/947, art. 4 et annexe 2.";
         }},
        {"the true minus, the spaced pressure, units and thousands",
         [](Bank& b, Context&) {
             b["meteorologie"][0]["explanation"] =
                 "À 3\u00a0000\u00a0m, l'ISA donne −4,5\u00a0°C\u00a0; au sol "
                 "1\u00a0013,25\u00a0hPa, "
                 "soit 100\u00a0% à 14\u00a0h\u00a030 au 1/500\u00a0000.";
         }},
        {"one topic, another fact",
         [](Bank& b, Context&) {
             b["connaissances-uas"][3]["question"] =
                 "Quelle masse maximale au décollage un drone de classe C0 doit-il "
                 "respecter\u00a0?";
             int k = 0;
             for (const char* mass : {"100", "500", "900"}) {
                 for (; b["connaissances-uas"][3]["answers"][k]["isCorrect"].get<bool>(); ++k) {
                 }
                 b["connaissances-uas"][3]["answers"][k++]["text"] =
                     std::string("Moins de ") + mass + "\u00a0g";
             }
             key_of(b, "connaissances-uas", 3)["text"] = "Moins de 250\u00a0g";
             b["connaissances-uas"][3]["explanation"] =
                 "Un drone de classe C0 pèse moins de 250\u00a0g au décollage.";
             b["reglementation-aerienne"][7]["question"] =
                 "Quelle vitesse maximale en palier un drone de classe C0 peut-il atteindre\u00a0?";
             k = 0;
             for (const char* speed : {"21", "25", "30"}) {
                 for (; b["reglementation-aerienne"][7]["answers"][k]["isCorrect"].get<bool>();
                      ++k) {
                 }
                 b["reglementation-aerienne"][7]["answers"][k++]["text"] =
                     std::string(speed) + "\u00a0m/s";
             }
             key_of(b, "reglementation-aerienne", 7)["text"] = "19\u00a0m/s";
             b["reglementation-aerienne"][7]["explanation"] =
                 "Un drone de classe C0 vole à 19\u00a0m/s au plus en palier.";
         }},
        {"one fact twice, declared distinct by a reader",
         [](Bank& b, Context& c) {
             hexacopter_twice(b);
             c.distinct.insert({"connaissances-uas-004", "performances-vol-uas-008"});
         }},
    };
    for (const auto& c : cases) {
        Bank bank = sound_bank();
        Context context;
        c.change(bank, context);
        EXPECT_EQ(joined(check_bank(bank, context).all()), "") << c.what;
    }
}

// Figures on a small folder: one sound and named, one named twice, one never named, one broken,
// a stray file; rows naming a missing file, a path and a number.
TEST(BankValidator, HoldsFiguresToTheFolder) {
    const fs::path fixtures = kRepo / "tests/fixtures/figures";
    const qcm::testing::TempDir folder("qcm-bank-figures");
    const auto copy = [&](const char* name) {
        folder.write(name, qcm::testing::read_file((fixtures / name).string()));
    };
    copy("schema-test-01.svg");
    copy("schema-haut-02.svg");
    Bank b = sound_bank();
    Context c;
    c.figures = folder.path();
    b["navigation"][0]["figure"] = "schema-test-01";
    b["metar"][5]["figure"] = "schema-test-01";
    b["navigation"][1]["figure"] = "schema-haut-02";
    EXPECT_EQ(joined(check_bank(b, c).problems[Kind::figures]), "");

    copy("schema-casse-03.svg");
    b["navigation"][1].erase("figure");
    b["navigation"][2]["figure"] = "schema-casse-03";
    b["navigation"][3]["figure"] = "absente-04";
    b["navigation"][4]["figure"] = "../figures/schema-test-01";
    b["navigation"][5]["figure"] = 7;
    folder.write("notes.txt", "à relire");
    EXPECT_EQ(joined(check_bank(b, c).problems[Kind::figures]),
              joined({"navigation.json, navigation-003, « figure » : " + folder.path() +
                          "/schema-casse-03.svg : </svg> ne ferme pas <rect>",
                      "navigation.json, navigation-004, « figure » : fichier introuvable : " +
                          folder.path() + "/absente-04.svg",
                      "navigation.json, navigation-005, « figure » : « ../figures/schema-test-01 "
                      "» n'est pas un id de figure (famille-NN, en minuscules)",
                      "navigation.json, navigation-006, « figure » : 7 n'est pas un id de figure "
                      "(famille-NN, en minuscules)",
                      "bank/figures/notes.txt : seules des figures <id>.svg ont leur place ici",
                      "bank/figures/schema-haut-02.svg : aucune question ne nomme cette figure"}));
}

// A strategy that applies to few questions of a file is judged there only from ten questions;
// over the bank it is judged whatever its count.
TEST(BankForm, JudgesSubsetsInAFileFromTenQuestions) {
    Bank bank = sound_bank();
    numeric_middle_keys(bank, "meteorologie", 9);
    const std::string problems = joined(check_bank(bank).all());
    EXPECT_EQ(problems.find("meteorologie.json : la stratégie « nombre du milieu »"),
              std::string::npos)
        << problems;
    EXPECT_NE(problems.find("banque entière : la stratégie « nombre du milieu » marque 50.0 % (sur "
                            "9 questions, 35 % au plus)"),
              std::string::npos)
        << problems;
}

// The figures of scripts/bank-audit, line for line: on a small bank of awkward forms and on
// the bank itself.
TEST(BankForm, GivesTheFiguresOfTheAuditScript) {
    for (const fs::path& folder : {kRepo / "tests/fixtures/bank_form", kRepo / "bank"}) {
        SCOPED_TRACE(folder.string());
        std::vector<std::string> problems;
        const Bank bank = read_bank(folder, problems);
        ASSERT_EQ(joined(problems), "");
        std::vector<std::pair<std::string, std::vector<FormItem>>> files;
        for (const auto& name : audit_order(bank))
            files.emplace_back(name, form_items(bank.at(name)));
        const std::vector<std::string> ours = measure_form(files).lines;

        const std::string command = "python3 '" + (kRepo / "scripts/bank-audit").string() +
                                    "' --no-model --bank '" + folder.string() + "'";
        FILE* out = ::popen(command.c_str(), "r");
        ASSERT_NE(out, nullptr);
        std::string text;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
            text.append(buffer, n);
        ::pclose(out);
        std::vector<std::string> theirs;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("Objectifs", 0) == 0 || line.rfind("Tous les objectifs", 0) == 0)
                break;
            if (!line.empty())
                theirs.push_back(line);
        }
        ASSERT_FALSE(theirs.empty()) << "scripts/bank-audit n'a rien donné : " << text;
        EXPECT_EQ(joined(ours), joined(theirs));
    }
}

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every text of a bank file that breaks the typography rules, as the validator words it.
std::vector<std::string> typography_of(const fs::path& file) {
    std::vector<std::string> problems;
    for (const auto& row : json::parse(file_text(file))) {
        for (const char* key : {"question", "explanation", "source"})
            check_typography(row[key].get<std::string>(), key, problems);
        for (const auto& option : row["answers"])
            check_typography(option["text"].get<std::string>(), "option", problems);
    }
    return problems;
}

// scripts/bank-typography mends, in the files' own layout, what the validator refuses, and
// leaves codes, times and addresses alone; run again, it changes nothing.
TEST(BankTypography, TheScriptMendsWhatTheValidatorRefuses) {
    const fs::path fixture = kRepo / "tests/fixtures/bank_typography";
    EXPECT_GE(typography_of(fixture / "before/metar.json").size(), 10u);
    EXPECT_EQ(joined(typography_of(fixture / "after/metar.json")), "");

    qcm::testing::TempDir folder;
    fs::copy_file(fixture / "before/metar.json", folder.file("metar.json"));
    const std::string command = "python3 '" + (kRepo / "scripts/bank-typography").string() +
                                "' --bank '" + folder.file("") + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(file_text(folder.file("metar.json")), file_text(fixture / "after/metar.json"));
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(file_text(folder.file("metar.json")), file_text(fixture / "after/metar.json"));
}

TEST(BankSources, TellReferencesFromTopicLabels) {
    const struct {
        const char* source;
        bool checkable;
    } cases[] = {
        {"Règlement d'exécution (UE) 2019/947, art. 4", true},
        {"Règlement d'exécution (UE) 2019/947, UAS.OPEN.060(2)", true},
        {"AMC1 UAS.OPEN.030(2)(c) du Règlement d'exécution (UE) 2019/947", true},
        {"Règlement délégué (UE) 2019/945, annexe, partie 1 (classe C0)", true},
        {"Règlement d'exécution (UE) 923/2012 (SERA), SERA.6005", true},
        {"OACI, Annexe 3 : code METAR", true},
        {"OACI, Doc 9432 (manuel de radiotéléphonie)", true},
        {"OMM, Atlas international des nuages : genres de nuages", true},
        {"Code pénal, art. 226-1", true},
        {"Arrêté du 3 décembre 2020 (« espace »), article 3", true},
        {"SORA (AMC1 article 11 du Règlement d'exécution (UE) 2019/947), risque au sol", true},
        {"Facteurs humains : mémoire (Miller, 1956)", true},
        {"Facteurs humains : alcool ; Règlement d'exécution (UE) 2019/947, UAS.OPEN.060", true},
        {"Manuel du pilote d'ULM, chap. 4", true},
        {"Météorologie aéronautique : brises de mer et de terre", false},
        {"Facteurs humains : stress (loi de Yerkes et Dodson)", false},
        {"Procédures opérationnelles : mise hors tension (notice du fabricant)", false},
        {"Règlement d'exécution (UE) 2019/947 : vol en vue directe (VLOS) ; météorologie du "
         "brouillard",
         false},
        {"Météo-France : vents régionaux de France", false},

        // A journal article with its journal, volume and year.
        {"G. A. Miller, «\u00a0The magical number seven, plus or minus two\u00a0», Psychological "
         "Review, vol. 63, n° 2, 1956",
         true},
        {"D. Dawson et K. Reid, «\u00a0Fatigue, alcohol and performance impairment\u00a0», Nature, "
         "vol. 388, 1997",
         true},
        {"G. A. Miller, «\u00a0The magical number seven, plus or minus two\u00a0»", false},
        {"Psychologie cognitive : mémoire à court terme (Psychological Review)", false},
        // A standard, a recommendation or a circular with its number.
        {"ISO 6709, Représentation normalisée de la localisation des points géographiques", true},
        {"ETSI EN 300 328 (équipements de transmission large bande dans la bande de 2,4 GHz)",
         true},
        {"UIT-R, Recommandation P.525 «\u00a0Calcul de l'affaiblissement en espace libre\u00a0»",
         true},
        {"OACI, Circulaire 216-AN/131, Human Factors Digest No. 1", true},
        {"FAA, circulaire consultative AC 90-48 «\u00a0Pilots' Role in Collision Avoidance\u00a0»",
         true},
        {"ASTM F3322, Standard Specification for Small Unmanned Aircraft System (sUAS) Parachutes",
         true},
        {"Normes ETSI : liaisons radio à 2,4 GHz", false},
        {"UIT-R, recommandations sur la propagation", false},
        // A named work and a locator in it: a chapter, a page, an article, a table.
        {"FAA, Helicopter Flying Handbook (FAA-H-8083-21B), chapitre «\u00a0Aerodynamics of "
         "Flight\u00a0»",
         true},
        {"Battery University (Cadex), BU-410 «\u00a0Charging at High and Low Temperatures\u00a0»",
         true},
        {"NASA Glenn Research Center, Beginner's Guide to Aeronautics, page «\u00a0Terminal "
         "Velocity\u00a0»",
         true},
        {"BIPM, Le Système international d'unités (SI), 9e édition (2019), tableau 8", true},
        {"PX4, documentation, «\u00a0Return Mode\u00a0»\u00a0; ArduPilot, documentation Copter, "
         "«\u00a0RTL Mode\u00a0»",
         true},
        {"SKYbrary, article «\u00a01 in 60 Rule\u00a0»", true},
        // Each part between ";" is judged alone, whatever space the bank writes before ";".
        {"Navigation : règle du 1 sur 60\u00a0; SKYbrary, article «\u00a01 in 60 Rule\u00a0»",
         true},
        {"FAA, Remote Pilot – Small Unmanned Aircraft Systems Airman Certification Standards "
         "(FAA-S-ACS-10), élément UA.V.C.K2",
         true},
        {"Battery University (Cadex), «\u00a0Discharge Characteristics of Li-ion\u00a0»", false},
        {"J. Reason, Managing the Risks of Organizational Accidents, Ashgate, 1997", false},
        {"Battery University : charge des batteries au lithium", false},
        {"Aérodynamique du multirotor : effet de sol, chapitre «\u00a0Effet de sol\u00a0»", false},
        {"ArduPilot, documentation Copter", false},
        // A regulation's bare number, and a pointer to the manufacturer's manual or an example.
        {"Règlement d'exécution (UE) n° 1079/2012 (espacement des canaux de 8,33 kHz)", false},
        {"Règlement d'exécution (UE) 2019/947", false},
        {"Notice d'utilisation du fabricant, section «\u00a0Batteries\u00a0»", false},
        {"Notice du fabricant, par ex. DJI, Mavic 3, User Manual, section «\u00a0Vision "
         "Systems\u00a0»",
         false},
        {"DJI, Mavic 3, User Manual, section «\u00a0Vision Systems and Infrared Sensing "
         "System\u00a0»",
         true},
    };
    for (const auto& c : cases) EXPECT_EQ(checkable_source(c.source), c.checkable) << c.source;
}

TEST(BankSpelling, ReportsUnknownWordsButCodesListedWordsAndGlossedTerms) {
    const std::vector<SpellText> texts = {
        {"t1", "Les horloges se déréglent."},
        {"t2", "Dans «\u00a0METAR LFPG 201030Z 24012G25KT\u00a0», le groupe CAVOK de l'UAS."},
        {"t3", "Le télépilote guide son multirotor. Télépilote, encore."},
        {"t4", "NSC (nil significant cloud) et BKN («\u00a0broken\u00a0»)."},
        {"t5", "Le mot vient de smoke et fog."},
    };
    const SpellingVerdict verdict = check_spelling(texts, {"télépilote", "multirotor"});
    EXPECT_EQ(joined(verdict.problems), joined({"t1 : mot inconnu de hunspell-fr « déréglent »",
                                                "t5 : mot inconnu de hunspell-fr « fog »",
                                                "t5 : mot inconnu de hunspell-fr « smoke »"}));
}

TEST(BankRetired, AreIdsOfTheirFile) {
    qcm::testing::TempDir folder;
    std::ofstream(folder.file("metar.txt")) << "metar-004\n\n# récrite\nmetar-12\nnavigation-003\n";
    std::ofstream(folder.file("meteo.txt")) << "meteo-001\n";
    std::vector<std::string> problems;
    const auto retired = read_retired(folder.file(""), problems);
    EXPECT_EQ(retired.at("metar"), std::set<std::string>{"metar-004"});
    std::sort(problems.begin(), problems.end());
    EXPECT_EQ(joined(problems),
              joined({"bank/retired/metar.txt, ligne 4 : « metar-12 » n'est pas un id de la forme "
                      "« metar-NNN »",
                      "bank/retired/metar.txt, ligne 5 : « navigation-003 » n'est pas un id de la "
                      "forme « metar-NNN »",
                      "bank/retired/meteo.txt : seuls des fichiers <catégorie>.txt ont leur place "
                      "ici"}));
}

// The bank itself, read once for the tests below. QCM_BANK_DIR checks another folder (a copy
// that scripts/bank-typography has mended, say).
struct RealBank {
    std::vector<std::string> reading;  // what could not be read
    Bank bank;
    Verdict verdict;
    std::size_t questions = 0;
};

const RealBank& real_bank() {
    static const RealBank real = [] {
        RealBank r;
        const char* other = std::getenv("QCM_BANK_DIR");
        const fs::path folder = other && *other ? fs::path(other) : kRepo / "bank";
        r.bank = read_bank(folder, r.reading);
        Context context;
        context.retired = read_retired(folder / "retired", r.reading);
        context.distinct = read_distinct_pairs(kDistinctPairs.string(), r.reading);
        context.figures = folder / "figures";
        r.verdict = check_bank(r.bank, context);
        for (const auto& [category, rows] : r.bank)
            r.questions += rows.is_array() ? rows.size() : 0;
        return r;
    }();
    return real;
}

void expect_none(Kind kind, const char* what) {
    const RealBank& real = real_bank();
    const auto found = real.verdict.problems.find(kind);
    const std::vector<std::string> none;
    const auto& problems = found == real.verdict.problems.end() ? none : found->second;
    EXPECT_TRUE(problems.empty()) << problems.size() << " problème(s) de " << what
                                  << " dans bank/ :\n"
                                  << joined(problems);
}

TEST(BankFiles, AreCompleteAndWellFormed) {
    const RealBank& real = real_bank();
    std::cout << "Banque : " << real.questions << " questions ; position de la bonne réponse :\n"
              << joined(real.verdict.spread);
    EXPECT_EQ(joined(real.reading), "");
    expect_none(Kind::structure, "forme");
}

TEST(BankFiles, GiveEveryQuestionAStableId) {
    expect_none(Kind::ids, "ids");
}

TEST(BankFiles, GiveNoKnowledgeFreeStrategyAway) {
    std::cout << "Stratégies sans connaissance du sujet (les chiffres de scripts/bank-audit) :\n"
              << joined(real_bank().verdict.form);
    expect_none(Kind::form, "forme des options");
}

TEST(BankFiles, AskEachFactOnce) {
    std::cout << "Les " << kPairsShown << " paires de questions les plus proches (même fait à "
              << "partir de " << one_decimal(100 * kSameFact) << " %) :\n"
              << joined(real_bank().verdict.pairs);
    expect_none(Kind::duplicates, "doublons");
}

TEST(BankFiles, CiteSourcesACandidateCanCheck) {
    expect_none(Kind::sources, "sources");
}

TEST(BankFiles, NameFiguresThatAreThereAndShowEachFigure) {
    expect_none(Kind::figures, "figures");
}

TEST(BankFiles, FollowFrenchTypography) {
    expect_none(Kind::typography, "typographie");
}

TEST(BankFiles, AreSpelledInFrench) {
    std::vector<std::string> problems;
    const std::set<std::string> accepted = read_word_list(kAcceptedWords.string(), problems);
    const SpellingVerdict verdict = check_spelling(spell_texts(real_bank().bank), accepted);
    problems.insert(problems.end(), verdict.problems.begin(), verdict.problems.end());
    std::string words;
    for (const auto& [word, count] : verdict.unknown)
        words += (words.empty() ? "" : ", ") + word + " (" + std::to_string(count) + ")";
    std::cout << "Mots inconnus de hunspell-fr, ni codes ni dans " << kAcceptedWords.filename()
              << " : " << (words.empty() ? "aucun" : words) << "\n";
    EXPECT_TRUE(problems.empty()) << problems.size() << " problème(s) d'orthographe dans bank/ "
                                  << "(corrigez le mot ou, si c'est un terme exact, ajoutez-le à "
                                  << "tests/fixtures/bank_words.txt) :\n"
                                  << joined(problems);
}

}  // namespace
