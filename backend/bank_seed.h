#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend/sqlite_store.h"

namespace qcm::backend {

class BankError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct BankQuestion {
    std::optional<std::string> question_id;  // the bank's "id", stable across edits
    std::string category;
    std::string question;
    std::string answers_json;
    std::optional<std::string> explanation;
    std::optional<std::string> source;
    std::optional<std::string> figure;  // the id of its figure, "<family>-NN"
};

// The bank folder holds <category>.json files, each a JSON list of
// {id, question, answers: [{text, isCorrect}], explanation, source, figure}, the id optional but
// unique over the folder, the figure optional and a figure id ("carte-oaci-01"). Files are read in
// sorted category order, rows in file order: that is the order of the seeded ids. A malformed or
// unreadable file, or an id used twice, is a BankError naming it (in French, for the operator).
std::vector<BankQuestion> read_bank(const std::string& dir);

// Seeds qcm_questions from the bank folder: on the first start, and again whenever the folder
// holds other questions than the table (a newer bank), replacing them all in one transaction.
// User tables are not touched. Returns the rows written, 0 when the table already matched. A
// folder without a single question, for a table that holds some, is a BankError, and the table
// stays as it is.
std::size_t seed_questions(Connection& c, const std::string& dir);

}  // namespace qcm::backend
