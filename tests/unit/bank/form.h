// What a candidate who knows nothing could still score from the form of the options: the
// strategies of scripts/bank-audit, with its definitions and its goals, so that the two give
// the same figure for every strategy, file and bank.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qcm::bank_check {

// The goals: no strategy above 35 % over the bank nor 40 % in a file, the key at each
// length rank in 30 % of the questions at most. A strategy that applies to a subset of the
// questions is judged in a file only when that subset holds 10 questions or more.
// bank-audit also trains a model on form features alone and scores it file by file: too slow
// for the unit group, it stays in the script.
constexpr double kGoalBank = 35.0;
constexpr double kGoalFile = 40.0;
constexpr double kGoalRank = 30.0;
constexpr std::size_t kMinimumSubset = 10;

struct FormItem {
    std::string id;  // "?" when the question has none, as the script writes it
    std::string stem;
    std::vector<std::string> options;
    std::size_t key = 0;
};

// (strategy name, expected score) for every strategy that applies to the question.
std::vector<std::pair<std::string, double>> strategies(const FormItem& item);

struct FormReport {
    std::vector<std::string> lines;  // the script's lines: one per file, then the bank's
    std::vector<std::string> problems;
};

// Files by name (the category, as the file's stem), in the script's order: sorted file names.
FormReport measure_form(const std::vector<std::pair<std::string, std::vector<FormItem>>>& files);

}  // namespace qcm::bank_check
