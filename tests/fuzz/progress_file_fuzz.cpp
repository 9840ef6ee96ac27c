// The progress file reader, then the writer on whatever the reader accepted. The reader must
// agree with the library's parser (which it replaced) on every input, and what it read must be
// written back as the library writes it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/json.h"
#include "data/json_limits.h"
#include "data/json_reader.h"
#include "data/progress_data.h"

namespace {

std::size_t depth_of(const qcm::Json& json) {
    std::size_t deepest = 0;
    if (json.is_structured()) {
        for (const qcm::Json& inner : json) deepest = std::max(deepest, depth_of(inner));
        ++deepest;
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<qcm::Json> read = qcm::read_json(text, qcm::kMaxRecordDepth);
    // The library's parser (which stops at a NUL byte), and no more nesting than allowed.
    qcm::Json library = qcm::Json::parse(text.begin(), text.end(), nullptr, false);
    if (!library.is_discarded() && depth_of(library) > qcm::kMaxRecordDepth)
        library = qcm::Json(qcm::Json::value_t::discarded);
    if (read.has_value() == library.is_discarded())
        std::abort();
    // dump() shows every difference a file would: kinds of numbers, key order, values.
    if (read && read->dump() != library.dump())
        std::abort();

    std::string why;
    if (auto record = qcm::progress_record_from_text(text, why)) {
        try {
            if (qcm::progress_file_text(*record) !=
                record->dump(2, ' ', false, qcm::Json::error_handler_t::replace))
                std::abort();
        } catch (const qcm::ProgressSaveError&) {
        }
    }
    return 0;
}
