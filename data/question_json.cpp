#include "data/question_json.h"

#include <stdexcept>

#include "data/json.h"

namespace qcm {

Json to_json(const AnswerEntry& entry) {
    Json j = Json::object();
    j["answer"] = entry.answer;
    j["index"] = entry.index;
    j["correct"] = entry.correct;
    return j;
}

Json to_json(const QuestionRecord& record) {
    Json answers = Json::array();
    for (const auto& entry : record.answers) answers.push_back(to_json(entry));
    Json j = Json::object();
    j["order"] = record.order;
    j["question"] = record.question;
    j["answers"] = std::move(answers);
    j["explanation"] = record.explanation ? Json(*record.explanation) : Json(nullptr);
    j["correct_answer_index"] = record.correct_answer_index;
    if (record.id)
        j["id"] = *record.id;
    if (record.figure)
        j["figure"] = *record.figure;
    return j;
}

AnswerEntry answer_entry_from_json(const Json& json) {
    if (!json.is_object())
        throw std::runtime_error("entrée de réponse invalide");
    AnswerEntry entry;
    entry.answer = json.at("answer").get<std::string>();
    entry.index = json.at("index").get<int>();
    entry.correct = json.value("correct", false);
    return entry;
}

QuestionRecord question_record_from_json(const Json& json) {
    if (!json.is_object())
        throw std::runtime_error("question invalide");
    QuestionRecord record;
    record.order = json.at("order").get<int>();
    record.question = json.at("question").get<std::string>();
    for (const auto& entry : json.at("answers"))
        record.answers.push_back(answer_entry_from_json(entry));
    auto explanation = json.find("explanation");
    if (explanation == json.end()) {
        record.explanation = std::string();
    } else if (!explanation->is_null()) {
        record.explanation = explanation->get<std::string>();
    }
    record.correct_answer_index = json.value("correct_answer_index", 2);
    if (auto id = json.find("id"); id != json.end() && !id->is_null())
        record.id = id->get<std::string>();
    if (auto figure = json.find("figure"); figure != json.end() && !figure->is_null())
        record.figure = figure->get<std::string>();
    return record;
}

}  // namespace qcm
