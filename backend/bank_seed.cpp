#include "backend/bank_seed.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "backend/util.h"

namespace qcm::backend {

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

namespace {

std::optional<std::string> optional_text(const ordered_json& item, const char* key,
                                         const std::string& where) {
    auto it = item.find(key);
    if (it == item.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw BankError(where + " : \"" + key + "\" doit être un texte ou null");
    return it->get<std::string>();
}

// A figure id names a file of the application's figures folder: words of a-z and 0-9 joined by
// hyphens, then two digits, nothing else.
std::optional<std::string> figure_id(const ordered_json& item, const std::string& where) {
    static const std::regex form("[a-z][a-z0-9]*(-[a-z0-9]+)*-[0-9]{2}");
    auto figure = optional_text(item, "figure", where);
    if (figure && (figure->size() > 64 || !std::regex_match(*figure, form)))
        throw BankError(where + " : \"figure\" « " + figure->substr(0, 80) +
                        " » n'est pas un identifiant de figure (famille-NN, en minuscules)");
    return figure;
}

BankQuestion read_item(const ordered_json& item, const std::string& category,
                       const std::string& where) {
    if (!item.is_object())
        throw BankError(where + " : ce n'est pas un objet");
    auto question = item.find("question");
    if (question == item.end() || !question->is_string() || question->get<std::string>().empty()) {
        throw BankError(where + " : \"question\" doit être un texte non vide");
    }
    auto answers = item.find("answers");
    if (answers == item.end() || !answers->is_array()) {
        throw BankError(where + " : \"answers\" doit être une liste");
    }
    for (std::size_t i = 0; i < answers->size(); ++i) {
        const auto& a = (*answers)[i];
        const std::string at = where + ", réponse " + std::to_string(i + 1);
        if (!a.is_object() || !a.contains("text") || !a["text"].is_string()) {
            throw BankError(at + " : il manque \"text\"");
        }
        if (a.contains("isCorrect") && !a["isCorrect"].is_boolean()) {
            throw BankError(at + " : \"isCorrect\" doit valoir true ou false");
        }
    }
    return {optional_text(item, "id", where),
            category,
            question->get<std::string>(),
            answers->dump(),
            optional_text(item, "explanation", where),
            optional_text(item, "source", where),
            figure_id(item, where)};
}

}  // namespace

std::vector<BankQuestion> read_bank(const std::string& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        throw BankError("dossier de questions introuvable : " + dir);
    std::vector<fs::path> files;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".json")
            files.push_back(it->path());
    }
    if (ec)
        throw BankError("dossier de questions illisible : " + dir + " (" + ec.message() + ")");
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.stem() < b.stem(); });
    std::vector<BankQuestion> out;
    std::map<std::string, std::string> first_use;  // id -> where it stands first
    for (const auto& file : files) {
        const std::string name = file.string();
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        if (!in)
            throw BankError("fichier de questions " + name + " : illisible");
        const std::string text = ss.str();
        if (!json_depth_ok(text, 32))
            throw BankError("fichier de questions " + name + " : imbriqué trop profondément");
        ordered_json doc;
        try {
            doc = ordered_json::parse(text);
        } catch (const nlohmann::json::parse_error& e) {
            throw BankError("fichier de questions " + name + " : JSON invalide : " + e.what());
        }
        if (!doc.is_array())
            throw BankError("fichier de questions " + name + " : doit être une liste JSON");
        const std::string category = file.stem().string();
        for (std::size_t i = 0; i < doc.size(); ++i) {
            const std::string where =
                "fichier de questions " + name + ", question " + std::to_string(i + 1);
            out.push_back(read_item(doc[i], category, where));
            const auto& id = out.back().question_id;
            if (!id)
                continue;
            const auto [first, fresh] = first_use.emplace(*id, where);
            if (!fresh)
                throw BankError(where + " : l'identifiant \"" + *id + "\" est déjà pris par " +
                                first->second);
        }
    }
    return out;
}

namespace {

bool same_question(const BankQuestion& a, const BankQuestion& b) {
    return a.question_id == b.question_id && a.category == b.category && a.question == b.question &&
           a.answers_json == b.answers_json && a.explanation == b.explanation &&
           a.source == b.source && a.figure == b.figure;
}

// The questions as seeded, in id order: the order read_bank gives them.
std::vector<BankQuestion> stored_questions(Connection& c) {
    std::vector<BankQuestion> out;
    auto rows = c.prepare(
        "SELECT question_id, category, question, answers, explanation, source, figure FROM "
        "qcm_questions ORDER BY id");
    auto optional_at = [&](int col) {
        return rows.is_null(col) ? std::nullopt : std::optional<std::string>(rows.string_at(col));
    };
    while (rows.step()) {
        out.push_back({optional_at(0), rows.string_at(1), rows.string_at(2), rows.string_at(3),
                       optional_at(4), optional_at(5), optional_at(6)});
    }
    return out;
}

}  // namespace

std::size_t seed_questions(Connection& c, const std::string& dir) {
    const auto questions = read_bank(dir);
    // A data folder kept across updates must serve the bank it is started with, not the one it
    // was first seeded from; an unchanged bank is left as it is, ids included.
    Transaction tx(c);
    const auto stored = stored_questions(c);
    if (std::equal(stored.begin(), stored.end(), questions.begin(), questions.end(),
                   same_question)) {
        return 0;
    }
    // A wrong folder must not empty the bank the data folder serves.
    if (questions.empty()) {
        throw BankError("le dossier de questions " + dir +
                        " ne contient aucune question : démarrage refusé, les questions déjà en "
                        "base sont gardées");
    }
    c.exec("DELETE FROM qcm_questions");
    c.exec("DELETE FROM sqlite_sequence WHERE name = 'qcm_questions'");
    const std::string now = format_timestamptz(now_micros());
    auto insert = c.prepare(
        "INSERT INTO qcm_questions (category, question, answers, explanation, source, "
        "created_at, question_id, figure) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    for (const auto& q : questions) {
        insert.bind(1, q.category).bind(2, q.question).bind(3, q.answers_json);
        insert.bind(4, q.explanation ? Value(*q.explanation) : Value(nullptr));
        insert.bind(5, q.source ? Value(*q.source) : Value(nullptr));
        insert.bind(6, now);
        insert.bind(7, q.question_id ? Value(*q.question_id) : Value(nullptr));
        insert.bind(8, q.figure ? Value(*q.figure) : Value(nullptr));
        insert.run();
        insert.reset();
    }
    tx.commit();
    return questions.size();
}

}  // namespace qcm::backend
