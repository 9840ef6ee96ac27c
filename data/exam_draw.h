#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "data/exam_attempt.h"
#include "data/exam_table.h"
#include "data/question.h"
#include "data/random_source.h"

// The draw of a mock exam's questions from the bank. No Qt here.
namespace qcm {

// How an attempt names a question: the bank's stable id, else (a bank without ids) its module
// and its place in the module, "Module 06 - Météorologie#12".
std::string exam_question_id(const std::string& module, const QuestionRecord& record);

// How many of the latest attempts the draw remembers.
inline constexpr std::size_t kDrawMemory = 10;

struct ExamPaper {
    std::vector<ExamItem> items;  // shuffled, every one unanswered
    int pass_mark = 0;            // the exam's, scaled down (rounded up) on a shorter paper
};

// Each module of the exam gives its count of questions, no question twice. Within a module the
// questions that none of the last kDrawMemory attempts asked come first, then those asked
// longest ago; `random` decides between equals and shuffles the paper. A module with too few
// questions gives all it has and the exam's other modules make up the rest as far as they can.
// `history` holds the finished attempts, oldest first.
ExamPaper draw_exam(const ExamDefinition& exam, const ModuleBank& bank,
                    const std::vector<FinishedAttempt>& history, RandomSource& random);

}  // namespace qcm
