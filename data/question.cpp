#include "data/question.h"

#include <algorithm>
#include <iterator>

namespace qcm {

void ModuleBank::add(std::string module_name, std::shared_ptr<const QuestionList> questions) {
    modules_.emplace_back(std::move(module_name), std::move(questions));
}

const QuestionList* ModuleBank::find(const std::string& module_name) const {
    for (const auto& [name, questions] : modules_) {
        if (name == module_name)
            return questions.get();
    }
    return nullptr;
}

ModuleBank without_figure_questions(const ModuleBank& bank) {
    ModuleBank out;
    for (const auto& [name, questions] : bank.modules()) {
        const auto has_figure = [](const QuestionRecord& q) { return q.figure.has_value(); };
        if (std::none_of(questions->begin(), questions->end(), has_figure)) {
            out.add(name, questions);
            continue;
        }
        auto kept = std::make_shared<QuestionList>();
        std::copy_if(questions->begin(), questions->end(), std::back_inserter(*kept),
                     [&](const QuestionRecord& q) { return !has_figure(q); });
        if (!kept->empty())
            out.add(name, std::move(kept));
    }
    return out;
}

}  // namespace qcm
