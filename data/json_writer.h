#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

#include "data/json_fwd.h"

namespace qcm {

// Where written JSON goes: into one string that grows, or through a buffer of a fixed size that
// is handed on whenever it is full, so that a file of a hundred megabytes never needs a second
// copy of itself in memory.
class JsonOutput {
  public:
    using Flush = std::function<void(const char* data, std::size_t size)>;

    // Appends to `target`; `expected_size` only reserves room.
    explicit JsonOutput(std::string& target, std::size_t expected_size = 0);
    // Hands on each `chunk_size` bytes (about) to `flush`, the rest at finish().
    JsonOutput(std::size_t chunk_size, Flush flush);
    JsonOutput(const JsonOutput&) = delete;
    JsonOutput& operator=(const JsonOutput&) = delete;

    void put(char c) {
        if (pos_ == limit_)
            make_room(1);
        *pos_++ = c;
    }
    void put(const char* data, std::size_t size);
    // Room for `size` bytes at least, written through the pointer and then advance()d.
    char* room(std::size_t size) {
        if (static_cast<std::size_t>(limit_ - pos_) < size)
            make_room(size);
        return pos_;
    }
    void advance(char* to) { pos_ = to; }
    // Everything handed on (or in the target string, at its exact size).
    void finish();

  private:
    void make_room(std::size_t size);

    std::string* target_ = nullptr;  // grown in place, or
    std::string buffer_;             // the chunk handed on
    Flush flush_;
    char* base_ = nullptr;
    char* pos_ = nullptr;
    char* limit_ = nullptr;
};

// A value nesting deeper than the writer was allowed.
class JsonTooDeep : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The bytes of value.dump(2, ' ', false, Json::error_handler_t::replace): 2-space indent,
// characters outside ASCII as they are, invalid UTF-8 replaced by U+FFFD. Throws JsonTooDeep,
// before writing gigabytes of indentation, when arrays and objects nest deeper than
// `max_depth`. With `workers` above 1, the items of a long array near the top (a record's
// sessions) are made by that many threads while this one hands them on, in order; the bytes are
// the same.
void write_indented_json(const Json& value, JsonOutput& out, std::size_t max_depth,
                         unsigned workers = 1);

}  // namespace qcm
