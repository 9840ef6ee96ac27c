// What the exam stores read from disk: the attempts file (its entries, each attempt), the draft
// of the attempt being taken, and the estimate over what they hold.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "data/exam_attempt.h"
#include "data/exam_estimate.h"
#include "data/exam_store.h"
#include "data/exam_table.h"
#include "data/json.h"
#include "data/json_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<qcm::FinishedAttempt> attempts;
    try {
        for (const qcm::Json& entry : qcm::exam_file_entries(text)) {
            try {
                attempts.push_back(qcm::finished_attempt_from_json(entry));
            } catch (const std::runtime_error&) {
            }
        }
    } catch (const std::runtime_error&) {
    }
    try {
        const qcm::ExamAttempt draft =
            qcm::exam_attempt_from_json(qcm::parse_json_bounded(text, qcm::kMaxRecordDepth));
        attempts.push_back(qcm::mark_attempt(draft, draft.used_seconds));
        (void)qcm::exam_counts_text(draft);
    } catch (const std::runtime_error&) {
    }
    const qcm::EvidenceSummary evidence = qcm::summarize_evidence(qcm::exam_evidence(
        qcm::default_progress_record(), qcm::SessionOrder::oldest_first, attempts));
    for (const qcm::ExamDefinition& exam : qcm::exam_table())
        (void)qcm::estimate_chance(exam, evidence);
    return 0;
}
