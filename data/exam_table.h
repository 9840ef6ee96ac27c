#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The real remote-pilot exams that the "🎓 Examen blanc" tab rehearses: how many questions,
// drawn how over the eight modules, in how long, and how many right answers pass. No Qt here.
namespace qcm {

struct ExamModuleDraw {
    std::string module;  // the module display name, as in the question bank
    int count = 0;
};

struct ExamDefinition {
    std::string key;   // kept in the stored attempts: "open-a1a3", "open-a2", "cats", "cats-a2"
    std::string name;  // "CATS (scénarios standard)"
    int question_count = 0;
    std::vector<ExamModuleDraw> draws;    // in the modules' order; the counts add up to the total
    std::optional<int> duration_minutes;  // none: no time limit
    bool duration_indicative = false;     // the duration is not confirmed for France
    int pass_mark = 0;                    // right answers needed
    std::string subjects;                 // what the exam covers, as the card lists it
    std::string note;  // what is not confirmed about the format, empty when all is
};

// The four exams, from the easiest to the hardest.
const std::vector<ExamDefinition>& exam_table();
// nullptr for a key that is not in the table.
const ExamDefinition* find_exam(std::string_view key);
// The exam's name, or the key itself when it is not in the table (an attempt kept by a later
// version).
std::string exam_name(std::string_view key);

// "1 h", "45 min (durée indicative)", "Sans limite de temps".
std::string exam_duration_text(const ExamDefinition& exam);
// "30/40 (10 erreurs admises)".
std::string exam_pass_mark_text(const ExamDefinition& exam);
// The module's title without its number: "Météorologie" for "Module 06 - Météorologie".
std::string module_title(const std::string& module);

}  // namespace qcm
