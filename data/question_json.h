#pragma once

#include "data/json_fwd.h"
#include "data/question.h"

namespace qcm {

// Keys in the local order: order, question, answers, explanation, correct_answer_index, then
// id and figure, each only when there is one, so that records written before them keep their
// exact form; answer entries as answer, index, correct.
Json to_json(const AnswerEntry& entry);
Json to_json(const QuestionRecord& record);
AnswerEntry answer_entry_from_json(const Json& json);        // throws std::runtime_error
QuestionRecord question_record_from_json(const Json& json);  // throws std::runtime_error

}  // namespace qcm
