#include "data/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <simdjson.h>

#include "data/json.h"
#include "data/json_scan.h"
#include "data/utf8.h"

namespace qcm {

JsonOutput::JsonOutput(std::string& target, std::size_t expected_size) : target_(&target) {
    const std::size_t start = target.size();
    target.resize(start + std::max<std::size_t>(expected_size, 256));
    base_ = target.data();
    pos_ = base_ + start;
    limit_ = base_ + target.size();
}

JsonOutput::JsonOutput(std::size_t chunk_size, Flush flush) : flush_(std::move(flush)) {
    buffer_.resize(std::max<std::size_t>(chunk_size, 256));
    base_ = pos_ = buffer_.data();
    limit_ = base_ + buffer_.size();
}

void JsonOutput::put(const char* data, std::size_t size) {
    if (static_cast<std::size_t>(limit_ - pos_) < size) {
        if (flush_ && size > buffer_.size() / 2) {
            // A long text goes on as it is rather than through the buffer.
            finish();
            flush_(data, size);
            return;
        }
        make_room(size);
    }
    std::memcpy(pos_, data, size);
    pos_ += size;
}

void JsonOutput::make_room(std::size_t size) {
    const auto used = static_cast<std::size_t>(pos_ - base_);
    if (flush_) {
        if (used > 0)
            flush_(base_, used);
        if (buffer_.size() < size)
            buffer_.resize(size);
        base_ = pos_ = buffer_.data();
        limit_ = base_ + buffer_.size();
        return;
    }
    target_->resize(std::max(target_->size() * 2, used + size));
    base_ = target_->data();
    pos_ = base_ + used;
    limit_ = base_ + target_->size();
}

void JsonOutput::finish() {
    const auto used = static_cast<std::size_t>(pos_ - base_);
    if (flush_) {
        if (used > 0)
            flush_(base_, used);
        pos_ = base_;
        return;
    }
    target_->resize(used);
    base_ = target_->data();
    pos_ = limit_ = base_ + used;
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The escape of a byte that cannot stand as it is in a JSON string, written at `at`.
char* write_escape(char* at, unsigned char c) {
    *at++ = '\\';
    switch (c) {
        case '"':
            *at++ = '"';
            break;
        case '\\':
            *at++ = '\\';
            break;
        case '\b':
            *at++ = 'b';
            break;
        case '\f':
            *at++ = 'f';
            break;
        case '\n':
            *at++ = 'n';
            break;
        case '\r':
            *at++ = 'r';
            break;
        case '\t':
            *at++ = 't';
            break;
        default:
            *at++ = 'u';
            *at++ = '0';
            *at++ = '0';
            *at++ = kHex[c >> 4];
            *at++ = kHex[c & 0xF];
    }
    return at;
}

// The library's own writing, which replaces what is not UTF-8: rare enough to leave to it.
void write_replaced(JsonOutput& out, const std::string& text) {
    const std::string replaced = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
    out.put(replaced.data(), replaced.size());
}

// Texts up to this size are written in one pass into room for their worst case, checked as
// they go; longer ones are checked first and written through the buffer.
constexpr std::size_t kShortText = 4096;

// One pass: plain bytes copied, escapes written, UTF-8 sequences checked. False, with nothing
// written, when the text is not UTF-8.
bool write_short_string(JsonOutput& out, const std::string& text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    char* const start = out.room(6 * text.size() + 2 + 16);
    char* at = start;
    *at++ = '"';
    for (;;) {
#if defined(__SSE2__)
        // Sixteen bytes copied at once, and the pointer moved to the first that needs a look.
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i last_control = _mm_set1_epi8(0x1F);
        while (end - p >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), chunk);
            const __m128i special = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                _mm_cmpeq_epi8(_mm_max_epu8(chunk, last_control), last_control));
            const int mask = _mm_movemask_epi8(special) | _mm_movemask_epi8(chunk);
            if (mask == 0) {
                p += 16;
                at += 16;
                continue;
            }
            const int plain = __builtin_ctz(static_cast<unsigned>(mask));
            p += plain;
            at += plain;
            break;
        }
#endif
        while (p < end && static_cast<unsigned char>(*p) < 0x80 &&
               !ends_plain_run(static_cast<unsigned char>(*p))) {
            *at++ = *p++;
        }
        if (p == end)
            break;
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x80) {
            const std::size_t length =
                utf8_sequence_length(text, static_cast<std::size_t>(p - text.data()));
            if (length == 0)
                return false;
            std::memcpy(at, p, length);
            at += length;
            p += length;
        } else {
            at = write_escape(at, c);
            ++p;
        }
    }
    *at++ = '"';
    out.advance(at);
    return true;
}

void write_string(JsonOutput& out, const std::string& text) {
    if (text.size() <= kShortText) {
        if (!write_short_string(out, text))
            write_replaced(out, text);
        return;
    }
    if (!simdjson::validate_utf8(text.data(), text.size())) {
        write_replaced(out, text);
        return;
    }
    out.put('"');
    const char* p = text.data();
    const char* const end = p + text.size();
    for (;;) {
        const char* stop = plain_run_end(p, end);
        out.put(p, static_cast<std::size_t>(stop - p));
        if (stop == end)
            break;
        out.advance(write_escape(out.room(6), static_cast<unsigned char>(*stop)));
        p = stop + 1;
    }
    out.put('"');
}

void write_newline_indent(JsonOutput& out, std::size_t depth) {
    std::size_t n = 2 * depth;
    char* at = out.room(n + 1);
    *at++ = '\n';
    std::memset(at, ' ', n);
    out.advance(at + n);
}

template <class Integer>
void write_integer(JsonOutput& out, Integer value) {
    char* at = out.room(24);
    out.advance(std::to_chars(at, at + 24, value).ptr);
}

void write_real(JsonOutput& out, double value) {
    if (!std::isfinite(value)) {
        out.put("null", 4);
        return;
    }
    char* at = out.room(64);
    out.advance(nlohmann::detail::to_chars(at, at + 64, value));
}

struct Settings {
    std::size_t max_depth;
    unsigned workers;
};

void write_value(const Json& value, JsonOutput& out, std::size_t depth, const Settings& settings);

// The items from `first` to `last` of an array at `depth`, each after its line break and
// indent, with the commas between them (and before the first unless it is the array's first).
void write_items(const Json::array_t& items, std::size_t first, std::size_t last, JsonOutput& out,
                 std::size_t depth, const Settings& settings) {
    for (std::size_t i = first; i < last; ++i) {
        if (i > 0)
            out.put(',');
        write_newline_indent(out, depth + 1);
        write_value(items[i], out, depth + 1, settings);
    }
}

// Arrays with at least this many items near the top (a record's sessions) are written by
// several threads, each making groups of items into a text of its own, which this thread hands
// on in order: on a large record the writing is bound by walking memory, which threads share
// out well, and the disk takes each group while the next ones are made.
constexpr std::size_t kParallelItems = 256;

class ParallelItems {
  public:
    ParallelItems(const Json::array_t& items, std::size_t depth, const Settings& settings)
        : items_(items), depth_(depth), settings_(settings) {
        const std::size_t workers = settings.workers;
        group_ = std::max<std::size_t>(16, items.size() / (workers * 16));
        groups_.resize((items.size() + group_ - 1) / group_);
        window_ = 2 * workers;
        for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
    }
    ~ParallelItems() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }
    ParallelItems(const ParallelItems&) = delete;
    ParallelItems& operator=(const ParallelItems&) = delete;

    void write(JsonOutput& out) {
        for (std::size_t g = 0; g < groups_.size(); ++g) {
            std::string text;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return groups_[g].ready; });
                if (groups_[g].error)
                    std::rethrow_exception(groups_[g].error);
                text = std::move(groups_[g].text);
            }
            out.put(text.data(), text.size());
            text.clear();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                spare_.push_back(std::move(text));
                ++handed_;
            }
            changed_.notify_all();
        }
    }

  private:
    struct Group {
        std::string text;
        std::exception_ptr error;
        bool ready = false;
    };

    void work() {
        for (;;) {
            std::size_t g = 0;
            std::string text;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // Never more than a few groups ahead of the writing, so that memory stays small.
                changed_.wait(lock, [&] {
                    return stop_ || next_ >= groups_.size() || next_ < handed_ + window_;
                });
                if (stop_ || next_ >= groups_.size())
                    return;
                g = next_++;
                if (!spare_.empty()) {
                    text = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
            std::exception_ptr error;
            try {
                JsonOutput part(text, text.capacity());
                const std::size_t first = g * group_;
                write_items(items_, first, std::min(items_.size(), first + group_), part, depth_,
                            settings_);
                part.finish();
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                groups_[g].text = std::move(text);
                groups_[g].error = error;
                groups_[g].ready = true;
            }
            changed_.notify_all();
        }
    }

    const Json::array_t& items_;
    const std::size_t depth_;
    const Settings& settings_;
    std::size_t group_ = 1;
    std::size_t window_ = 2;
    std::vector<Group> groups_;
    std::vector<std::string> spare_;
    std::size_t next_ = 0;    // the next group to make
    std::size_t handed_ = 0;  // groups handed on
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> threads_;
};

void write_value(const Json& value, JsonOutput& out, std::size_t depth, const Settings& settings) {
    const std::size_t max_depth = settings.max_depth;
    switch (value.type()) {
        case Json::value_t::object: {
            if (depth + 1 > max_depth)
                throw JsonTooDeep("JSON imbriqué trop profondément");
            const auto& members = *value.get_ptr<const Json::object_t*>();
            if (members.empty()) {
                out.put("{}", 2);
                return;
            }
            out.put('{');
            bool first = true;
            for (const auto& [key, member] : members) {
                if (!first)
                    out.put(',');
                first = false;
                write_newline_indent(out, depth + 1);
                write_string(out, key);
                out.put(": ", 2);
                write_value(member, out, depth + 1, settings);
            }
            write_newline_indent(out, depth);
            out.put('}');
            return;
        }
        case Json::value_t::array: {
            if (depth + 1 > max_depth)
                throw JsonTooDeep("JSON imbriqué trop profondément");
            const auto& items = *value.get_ptr<const Json::array_t*>();
            if (items.empty()) {
                out.put("[]", 2);
                return;
            }
            out.put('[');
            if (settings.workers > 1 && depth <= 1 && items.size() >= kParallelItems)
                ParallelItems(items, depth, settings).write(out);
            else
                write_items(items, 0, items.size(), out, depth, settings);
            write_newline_indent(out, depth);
            out.put(']');
            return;
        }
        case Json::value_t::string:
            write_string(out, *value.get_ptr<const Json::string_t*>());
            return;
        case Json::value_t::number_integer:
            write_integer(out, value.get<std::int64_t>());
            return;
        case Json::value_t::number_unsigned:
            write_integer(out, value.get<std::uint64_t>());
            return;
        case Json::value_t::number_float:
            write_real(out, value.get<double>());
            return;
        case Json::value_t::boolean:
            if (value.get<bool>())
                out.put("true", 4);
            else
                out.put("false", 5);
            return;
        case Json::value_t::null:
            out.put("null", 4);
            return;
        default: {
            const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
            out.put(text.data(), text.size());
        }
    }
}

}  // namespace

void write_indented_json(const Json& value, JsonOutput& out, std::size_t max_depth,
                         unsigned workers) {
    write_value(value, out, 0, Settings{max_depth, std::max(1u, workers)});
}

}  // namespace qcm
