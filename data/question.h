#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qcm {

struct AnswerEntry {
    std::string answer;
    int index = 1;
    bool correct = false;
};

struct QuestionRecord {
    int order = 1;
    std::string question;  // composed text: the stem, then "\nA\n<option>" for the first five
    std::vector<AnswerEntry> answers;        // entry index 1 is the composed text, options from 2
    std::optional<std::string> explanation;  // nullopt keeps a backend null apart from ""
    int correct_answer_index = 2;
    // The bank's stable id ("meteorologie-042"); none for a row that has no id.
    std::optional<std::string> id;
    // The figure the question needs, by id ("carte-oaci-01"); none for a question without one.
    std::optional<std::string> figure;
    // The rule the question tests, as the bank names it; none when the row has none. Shown by
    // the mock exam's result, not kept in the progress file.
    std::optional<std::string> source;
};

using QuestionList = std::vector<QuestionRecord>;

// Module display name -> its non-empty question list, in MODULE_MAPPING order. The lists are
// shared and never changed after loading: readers copy or sample.
class ModuleBank {
  public:
    using Entry = std::pair<std::string, std::shared_ptr<const QuestionList>>;

    void add(std::string module_name, std::shared_ptr<const QuestionList> questions);
    const QuestionList* find(const std::string& module_name) const;  // nullptr when absent
    const std::vector<Entry>& modules() const { return modules_; }
    bool empty() const { return modules_.empty(); }
    std::size_t size() const { return modules_.size(); }

  private:
    std::vector<Entry> modules_;
};

// The bank without the questions that name a figure, for views that cannot show one; modules
// left empty are dropped, and a list without such a question is shared, not copied.
ModuleBank without_figure_questions(const ModuleBank& bank);

}  // namespace qcm
