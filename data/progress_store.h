#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "data/question.h"

namespace qcm {

// The progress record is kept as ordered JSON so that a file's content, unknown keys
// included, comes back unchanged and is written in the record's key order.
using ProgressRecord = Json;

struct MistakeEntry {
    std::string module;
    int question_index = 0;
    QuestionRecord question;
};

Json to_json(const MistakeEntry& mistake);  // keys: module, question_index, question

// The record's defaults, keys in record order.
ProgressRecord default_progress_record();

// A failed write of the progress; what() says what failed.
class ProgressSaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Shared by the local file store and the remote store.
class ProgressStore {
public:
    virtual ~ProgressStore() = default;

    ProgressRecord data = default_progress_record();

    virtual ProgressRecord load() = 0;
    virtual ProgressRecord default_data() const { return default_progress_record(); }
    // The local store throws ProgressSaveError when the file cannot be written; the remote
    // store logs its own failures and never throws.
    virtual void save() = 0;
    virtual void add_session(const std::string& module, int score, int total, double time_spent,
                             const std::vector<MistakeEntry>& mistakes) = 0;
};

}  // namespace qcm
