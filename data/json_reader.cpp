#include "data/json_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <simdjson.h>

#include "data/json.h"
#include "data/json_limits.h"
#include "data/json_scan.h"
#include "data/utf8.h"

namespace qcm {

namespace {

// Objects with more members than this find a repeated key through a hash table.
constexpr std::size_t kLinearKeySearch = 16;

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

class Reader {
  public:
    Reader(std::string_view text, std::size_t max_depth)
        : begin_(text.data()),
          p_(text.data()),
          end_(text.data() + text.size()),
          max_depth_(max_depth) {}

    std::optional<Json> document(JsonReadError* error) {
        // The library skips a byte order mark, and refuses a text that only starts like one.
        if (end_ - p_ >= 1 && static_cast<unsigned char>(*p_) == 0xEF) {
            if (end_ - p_ >= 3 && static_cast<unsigned char>(p_[1]) == 0xBB &&
                static_cast<unsigned char>(p_[2]) == 0xBF) {
                p_ += 3;
            } else {
                return failed(error);
            }
        }
        Json root;
        skip_space();
        if (!value(root, 0))
            return failed(error);
        skip_space();
        if (p_ != end_) {
            fail_at(p_);
            return failed(error);
        }
        return root;
    }

  private:
    std::optional<Json> failed(JsonReadError* error) const {
        if (error != nullptr) {
            error->byte = static_cast<std::size_t>((fail_ ? fail_ : p_) - begin_) + 1;
            error->too_deep = too_deep_;
        }
        return std::nullopt;
    }

    bool fail_at(const char* at) {
        if (!fail_)
            fail_ = at;
        return false;
    }

    void skip_space() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool literal(const char* word, std::size_t length) {
        if (static_cast<std::size_t>(end_ - p_) < length || std::memcmp(p_, word, length) != 0)
            return fail_at(p_);
        p_ += length;
        return true;
    }

    bool value(Json& out, std::size_t depth) {
        if (p_ == end_)
            return fail_at(p_);
        switch (*p_) {
            case '{':
                return object(out, depth + 1);
            case '[':
                return array(out, depth + 1);
            case '"':
                out = Json(Json::value_t::string);
                return string(*out.get_ptr<std::string*>());
            case 't':
                out = true;
                return literal("true", 4);
            case 'f':
                out = false;
                return literal("false", 5);
            case 'n':
                out = nullptr;
                return literal("null", 4);
            default:
                return number(out);
        }
    }

    bool enter(std::size_t depth) {
        if (depth > max_depth_) {
            too_deep_ = true;
            return fail_at(p_);
        }
        ++p_;  // the opening bracket
        skip_space();
        return true;
    }

    // Room a new array or object starts with: what the last one finished at its depth held,
    // since records repeat their shape (each session, mistake and answer like the one before),
    // never more than the rest of the text could fill. Made before what it holds, the values
    // lie in memory in the order they are read and written, which keeps a writer's walk over a
    // large record in the processor's caches.
    std::size_t expected_size(std::size_t depth) const {
        const std::size_t last = depth < last_size_.size() ? last_size_[depth] : 0;
        return std::min(last, static_cast<std::size_t>(end_ - p_) / 2);
    }

    void remember(std::size_t depth, std::size_t size) {
        if (depth >= last_size_.size())
            last_size_.resize(depth + 1, 0);
        last_size_[depth] = size;
    }

    void finished(Json::array_t& items, std::size_t depth) {
        if (items.capacity() > 2 * items.size() + 8)
            items.shrink_to_fit();  // a long list read before a short one
        remember(depth, items.size());
    }

    void finished(Json::object_t& members, std::size_t depth) {
        if (members.capacity() > 2 * members.size() + 8)
            resize_room(members, members.size());
        remember(depth, members.size());
    }

    // A member's key is const, which makes the vector copy, not move, each member when it
    // moves them: a whole subtree each time. Here only the keys are copied.
    static void resize_room(Json::object_t& members, std::size_t room) {
        Json::object_t moved;
        moved.reserve(room);
        for (auto& member : members) moved.emplace_back(member.first, std::move(member.second));
        members = std::move(moved);
    }

    bool array(Json& out, std::size_t depth) {
        if (!enter(depth))
            return false;
        out = Json(Json::value_t::array);
        Json::array_t& items = *out.get_ptr<Json::array_t*>();
        items.reserve(expected_size(depth));
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            finished(items, depth);
            return true;
        }
        for (;;) {
            items.emplace_back();
            if (!value(items.back(), depth))
                return false;
            skip_space();
            if (p_ < end_ && *p_ == ',') {
                ++p_;
                skip_space();
                continue;
            }
            if (p_ < end_ && *p_ == ']') {
                ++p_;
                break;
            }
            return fail_at(p_);
        }
        finished(items, depth);
        return true;
    }

    bool object(Json& out, std::size_t depth) {
        if (!enter(depth))
            return false;
        out = Json(Json::value_t::object);
        Json::object_t& members = *out.get_ptr<Json::object_t*>();
        members.reserve(expected_size(depth));
        // Made only for a large object: the position of each key among the members.
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> positions;
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            finished(members, depth);
            return true;
        }
        for (;;) {
            if (p_ == end_ || *p_ != '"')
                return fail_at(p_);
            std::string key;
            if (!string(key))
                return false;
            skip_space();
            if (p_ == end_ || *p_ != ':')
                return fail_at(p_);
            ++p_;
            skip_space();
            if (const std::optional<std::size_t> seen = position_of(members, positions, key)) {
                // The library keeps a repeated key in its first place, with its last value.
                Json later;
                if (!value(later, depth))
                    return false;
                (members.begin() + static_cast<std::ptrdiff_t>(*seen))->second = std::move(later);
            } else {
                if (members.size() == members.capacity())
                    resize_room(members, std::max<std::size_t>(4, 2 * members.size()));
                members.emplace_back(std::move(key), nullptr);
                if (positions)
                    positions->emplace(members.back().first, members.size() - 1);
                if (!value(members.back().second, depth))
                    return false;
            }
            skip_space();
            if (p_ < end_ && *p_ == ',') {
                ++p_;
                skip_space();
                continue;
            }
            if (p_ < end_ && *p_ == '}') {
                ++p_;
                break;
            }
            return fail_at(p_);
        }
        finished(members, depth);
        return true;
    }

    // Where `key` is among the members already read, if it is. A large object's keys are
    // looked up in a table, so that a hostile file of a million keys costs no more than its
    // size.
    static std::optional<std::size_t> position_of(
        const Json::object_t& members,
        std::unique_ptr<std::unordered_map<std::string, std::size_t>>& positions,
        const std::string& key) {
        if (members.size() < kLinearKeySearch) {
            for (std::size_t i = 0; i < members.size(); ++i) {
                if ((members.begin() + static_cast<std::ptrdiff_t>(i))->first == key)
                    return i;
            }
            return std::nullopt;
        }
        if (!positions) {
            positions = std::make_unique<std::unordered_map<std::string, std::size_t>>();
            for (std::size_t i = 0; i < members.size(); ++i)
                positions->emplace((members.begin() + static_cast<std::ptrdiff_t>(i))->first, i);
        }
        const auto found = positions->find(key);
        if (found == positions->end())
            return std::nullopt;
        return found->second;
    }

    // From the opening quote to past the closing one; `out` is empty. A text without escapes,
    // nearly every one, is made at its exact size.
    bool string(std::string& out) {
        ++p_;
        const char* run = p_;
        p_ = plain_run_end(p_, end_);
        if (p_ < end_ && *p_ == '"') {
            out = std::string(run, static_cast<std::size_t>(p_ - run));
            ++p_;
            return true;
        }
        for (;;) {
            if (p_ == end_)
                return fail_at(p_);
            const char c = *p_;
            if (c == '"') {
                out.append(run, static_cast<std::size_t>(p_ - run));
                ++p_;
                return true;
            }
            if (c != '\\')
                return fail_at(p_);  // a control character must be escaped
            out.append(run, static_cast<std::size_t>(p_ - run));
            if (!escape(out))
                return false;
            run = p_;
            p_ = plain_run_end(p_, end_);
        }
    }

    bool escape(std::string& out) {
        const char* at = p_;
        ++p_;
        if (p_ == end_)
            return fail_at(at);
        switch (*p_++) {
            case '"':
                out += '"';
                return true;
            case '\\':
                out += '\\';
                return true;
            case '/':
                out += '/';
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'u':
                break;
            default:
                return fail_at(at);
        }
        std::uint32_t code = 0;
        if (!hex4(code))
            return fail_at(at);
        if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
                return fail_at(at);
            p_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                return fail_at(at);
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return fail_at(at);
        }
        append_utf8(out, code);
        return true;
    }

    bool hex4(std::uint32_t& code) {
        if (end_ - p_ < 4)
            return false;
        for (int i = 0; i < 4; ++i) {
            const int digit = hex_digit(p_[i]);
            if (digit < 0)
                return false;
            code = code * 16 + static_cast<std::uint32_t>(digit);
        }
        p_ += 4;
        return true;
    }

    bool digits() {
        const char* start = p_;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        return p_ != start;
    }

    bool number(Json& out) {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative)
            ++p_;
        if (p_ == end_ || *p_ < '0' || *p_ > '9')
            return fail_at(start);
        if (*p_ == '0')
            ++p_;
        else
            digits();
        bool integer = true;
        if (p_ < end_ && *p_ == '.') {
            integer = false;
            ++p_;
            if (!digits())
                return fail_at(start);
        }
        const char* exponent = nullptr;
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            integer = false;
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            exponent = p_;
            if (!digits())
                return fail_at(start);
        }
        if (integer) {
            if (negative) {
                std::int64_t value = 0;
                if (std::from_chars(start, p_, value).ec == std::errc()) {
                    out = value;
                    return true;
                }
            } else {
                std::uint64_t value = 0;
                if (std::from_chars(start, p_, value).ec == std::errc()) {
                    out = value;
                    return true;
                }
            }
        }
        double value = 0.0;
        const auto [stop, error] = std::from_chars(start, p_, value);
        if (error == std::errc::result_out_of_range) {
            // Past the range of a real: the library takes what strtod gives, an infinity it
            // refuses or a zero it keeps.
            if (overflows(start, exponent))
                return fail_at(start);
            value = negative ? -0.0 : 0.0;
        } else if (error != std::errc() || stop != p_) {
            return fail_at(start);
        }
        out = value;
        return true;
    }

    // Whether a number out of a real's range is too large rather than too small: its first
    // significant digit stands left of the decimal point once the exponent is applied.
    bool overflows(const char* start, const char* exponent) const {
        const char* p = start + (*start == '-' ? 1 : 0);
        while (p < p_ && *p == '0') ++p;
        long long place = 0;  // of the first significant digit: 1 for the units, 0 for tenths
        while (p < p_ && *p >= '0' && *p <= '9') {
            ++place;
            ++p;
        }
        if (place == 0 && p < p_ && *p == '.') {
            for (++p; p < p_ && *p == '0'; ++p) --place;
        }
        long long shift = 0;
        if (exponent != nullptr) {
            for (const char* e = exponent; e < p_; ++e)
                shift = std::min<long long>(shift * 10 + (*e - '0'), 1LL << 40);
            if (exponent[-1] == '-')
                shift = -shift;
        }
        return place + shift > 0;
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    std::size_t max_depth_;
    const char* fail_ = nullptr;
    bool too_deep_ = false;
    std::vector<std::size_t> last_size_;  // of the last array or object finished, by depth
};

}  // namespace

std::optional<Json> read_json(std::string_view text, std::size_t max_depth, JsonReadError* error) {
    // The library reads a NUL byte as the end of the text (a NUL inside a string is refused
    // either way): what follows one is not read, so a file padded with zeros stays readable.
    if (const void* nul = std::memchr(text.data(), '\0', text.size()))
        text =
            text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    // Outside strings only ASCII is JSON, so checking the whole text is checking every string.
    if (!simdjson::validate_utf8(text.data(), text.size())) {
        if (error != nullptr)
            *error = JsonReadError{first_invalid_utf8(text) + 1, false};
        return std::nullopt;
    }
    return Reader(text, max_depth).document(error);
}

std::string json_read_error_text(const JsonReadError& error, std::size_t max_depth) {
    if (error.too_deep)
        return json_too_deep_text(max_depth);
    return "JSON invalide à l'octet " + std::to_string(error.byte);
}

}  // namespace qcm
