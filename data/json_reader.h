#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "data/json_fwd.h"

namespace qcm {

// Where and why a text was refused.
struct JsonReadError {
    std::size_t byte = 0;   // from 1, the first byte that does not fit
    bool too_deep = false;  // arrays and objects nest deeper than allowed
};

// The value that Json::parse gives for `text`, to the same numbers (integers as unsigned when
// positive, past 64 bits as reals), the same strings and the same key order (a repeated key
// keeps its first place and takes its last value, a NUL byte ends the text), or nothing for
// every text Json::parse refuses and for one whose arrays and objects nest deeper than
// `max_depth`.
//
// Made for files and answers of tens of megabytes: one pass over the text, nesting checked on
// the way, the UTF-8 checked at once for the whole text, and every object and array sized to
// what it holds, so that the value takes about half the memory the library's parser leaves.
// A repeated key costs the same in a large object as in a small one. (Read by one thread: more
// threads made it slower, each growing a heap of its own page by page.)
std::optional<Json> read_json(std::string_view text, std::size_t max_depth,
                              JsonReadError* error = nullptr);

// "JSON invalide à l'octet 12", or the nesting's text (json_too_deep_text).
std::string json_read_error_text(const JsonReadError& error, std::size_t max_depth);

}  // namespace qcm
