#include "data/exam_table.h"

namespace qcm {

namespace {

const char* const regulation = "Module 01 - Réglementation aérienne";
const char* const human = "Module 02 - Limites des performances humaines";
const char* const procedures = "Module 03 - Procédures opérationnelles";
const char* const ground_risk = "Module 04 - Mesures d'atténuation des risques au sol";
const char* const uas = "Module 05 - Connaissances générales en matière d'UAS";
const char* const weather = "Module 06 - Météorologie";
const char* const performance = "Module 07 - Performances de vol de l'UAS";
const char* const air_risk = "Module 08 - Mesures d'atténuation des risques en vol";

std::vector<ExamDefinition> make_table() {
    std::vector<ExamDefinition> table;

    // The nine subjects' weights are not published. Regulation holds five of them (aviation
    // regulation, airspace, privacy, insurance, security), so it gets more questions.
    ExamDefinition open_a1a3;
    open_a1a3.key = "open-a1a3";
    open_a1a3.name = "Catégorie Ouverte A1/A3 (formation en ligne)";
    open_a1a3.question_count = 40;
    open_a1a3.draws = {{regulation, 16}, {human, 6}, {procedures, 6}, {uas, 6}, {air_risk, 6}};
    open_a1a3.pass_mark = 30;
    open_a1a3.subjects =
        "Sécurité aérienne, restrictions d'espace aérien, réglementation, performances humaines, "
        "procédures opérationnelles, connaissances générales des UAS, vie privée et protection "
        "des données, assurance, sûreté";
    table.push_back(std::move(open_a1a3));

    ExamDefinition open_a2;
    open_a2.key = "open-a2";
    open_a2.name = "Catégorie Ouverte A2 (BAPD)";
    open_a2.question_count = 30;
    open_a2.draws = {{weather, 10}, {performance, 10}, {ground_risk, 10}};
    open_a2.duration_minutes = 60;
    open_a2.pass_mark = 23;
    open_a2.subjects = "Météorologie, performances de vol de l'UAS, atténuation des risques au sol";
    table.push_back(std::move(open_a2));

    ExamDefinition cats;
    cats.key = "cats";
    cats.name = "CATS (scénarios standard)";
    cats.question_count = 40;
    cats.draws = {{regulation, 5}, {human, 5},   {procedures, 5},  {ground_risk, 5},
                  {uas, 5},        {weather, 5}, {performance, 5}, {air_risk, 5}};
    cats.duration_minutes = 60;
    cats.duration_indicative = true;
    cats.pass_mark = 30;
    cats.subjects = "Les huit modules";
    cats.note = "Format européen (Espagne, Norvège, Autriche) : non confirmé pour la France";
    table.push_back(std::move(cats));

    ExamDefinition cats_a2;
    cats_a2.key = "cats-a2";
    cats_a2.name = "CATS pour titulaire A2";
    cats_a2.question_count = 30;
    cats_a2.draws = {{regulation, 6}, {human, 6}, {procedures, 6}, {uas, 6}, {air_risk, 6}};
    cats_a2.duration_minutes = 45;
    cats_a2.duration_indicative = true;
    cats_a2.pass_mark = 23;
    cats_a2.subjects =
        "Réglementation aérienne, performances humaines, procédures opérationnelles, "
        "connaissances générales des UAS, atténuation des risques en vol";
    cats_a2.note = "Version réduite européenne : non confirmée pour la France";
    table.push_back(std::move(cats_a2));

    return table;
}

}  // namespace

const std::vector<ExamDefinition>& exam_table() {
    static const std::vector<ExamDefinition> table = make_table();
    return table;
}

const ExamDefinition* find_exam(std::string_view key) {
    for (const ExamDefinition& exam : exam_table()) {
        if (exam.key == key)
            return &exam;
    }
    return nullptr;
}

std::string exam_name(std::string_view key) {
    const ExamDefinition* exam = find_exam(key);
    return exam != nullptr ? exam->name : std::string(key);
}

std::string exam_duration_text(const ExamDefinition& exam) {
    if (!exam.duration_minutes)
        return "Sans limite de temps";
    const int minutes = *exam.duration_minutes;
    std::string text;
    if (minutes % 60 == 0)
        text = std::to_string(minutes / 60) + " h";
    else if (minutes > 60)
        text = std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
    else
        text = std::to_string(minutes) + " min";
    return exam.duration_indicative ? text + " (durée indicative)" : text;
}

std::string exam_pass_mark_text(const ExamDefinition& exam) {
    const int allowed = exam.question_count - exam.pass_mark;
    return std::to_string(exam.pass_mark) + "/" + std::to_string(exam.question_count) + " (" +
           std::to_string(allowed) + (allowed > 1 ? " erreurs admises)" : " erreur admise)");
}

std::string module_title(const std::string& module) {
    const auto dash = module.find(" - ");
    return dash == std::string::npos ? module : module.substr(dash + 3);
}

}  // namespace qcm
