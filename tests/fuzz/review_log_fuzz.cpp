// The review log's lines (the local file, the waiting reviews) and a backend's qcm_reviews rows,
// replayed into a memory: whatever they hold, nothing crashes and every card stays finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/json.h"
#include "data/json_limits.h"
#include "data/review_log_file.h"
#include "data/review_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qcm::ReviewLogFile::Contents contents = qcm::parse_review_log(text);
    const qcm::Json rows = qcm::parse_json_bounded(text);
    if (rows.is_array()) {
        for (const qcm::Json& row : rows) {
            std::string why;
            if (auto entry = qcm::review_entry_from_json(row, why))
                contents.entries.push_back(std::move(*entry));
        }
    }
    qcm::ReviewMemory memory;
    memory.add_all(contents.entries);
    for (const auto& [id, question] : memory.questions()) {
        if (!std::isfinite(question.card.stability) || !std::isfinite(question.card.difficulty))
            std::abort();
    }
    return 0;
}
