#pragma once

// Progress records the size a candidate reaches after months of practice, made from the real
// bank's texts: every mistake embeds its whole question, as the quiz writes it.
#include <string>

#include "data/json.h"
#include "data/question.h"

namespace qcm::bench {

// The bank's questions by module, converted as the loader converts the backend's rows (the
// bank's own ids kept), from the category files in `bank_dir`.
ModuleBank read_bank(const std::string& bank_dir);

// A record of `sessions` finished quizzes over the bank's modules in turn, each with
// `mistakes` wrong answers, its figures and totals kept as the local store keeps them. The same
// arguments always give the same record.
Json real_history(const ModuleBank& bank, int sessions, int mistakes = 5);

}  // namespace qcm::bench
