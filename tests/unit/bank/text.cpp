#include "bank/text.h"

#include <cstdio>

namespace qcm::bank_check {

std::vector<char32_t> code_points(const std::string& text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + k < text.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        points.push_back(c);
        i += length;
    }
    return points;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf8(const std::vector<char32_t>& points, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to && i < points.size(); ++i) append_utf8(out, points[i]);
    return out;
}

bool is_space(char32_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0xA0 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_digit(char32_t c) {
    return c >= '0' && c <= '9';
}

bool is_letter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

bool is_letter_or_digit(char32_t c) {
    return is_digit(c) || is_letter(c);
}

bool is_upper(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || c == 0x152 ||
           c == 0x178;
}

char32_t to_lower(char32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 0x20;
    if (c == 0x152)
        return 0x153;
    if (c == 0x178)
        return 0xFF;
    return c;
}

std::string normalise(const std::string& text) {
    std::string out;
    bool pending_space = false;
    for (char32_t c : code_points(text)) {
        if (is_space(c)) {
            pending_space = !out.empty();
            continue;
        }
        if (pending_space)
            out += ' ';
        pending_space = false;
        if (c == 0x2019 || c == 0x2018 || c == 0x2BC)
            c = '\'';
        append_utf8(out, to_lower(c));
    }
    return out;
}

namespace {

// The ASCII letter that each of U+00C0 to U+017F decomposes into, '.' when it does not.
constexpr const char kLatinBase[] =
    "AAAAAA.CEEEEIIII.NOOOOO..UUUUY.."   // U+00C0
    "aaaaaa.ceeeeiiii.nooooo..uuuuy.y"   // U+00E0
    "AaAaAaCcCcCcCcDd..EeEeEeEeEeGgGg"   // U+0100
    "GgGgHh..IiIiIiIiI...JjKk.LlLlLl."   // U+0120
    "...NnNnNn...OoOoOo..RrRrRrSsSsSs"   // U+0140
    "SsTtTt..UuUuUuUuUuUuWwYyYZzZzZz.";  // U+0160
static_assert(sizeof kLatinBase == 0x180 - 0xC0 + 1, "one letter per code point");

bool is_combining_mark(char32_t c) {
    return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
           (c >= 0xE0100 && c <= 0xE01EF);
}

}  // namespace

std::vector<char32_t> fold(const std::string& text) {
    std::vector<char32_t> out;
    for (char32_t c : code_points(text)) {
        if (is_combining_mark(c))
            continue;
        if (c >= 'A' && c <= 'Z') {
            c += 0x20;
        } else if (c >= 0xC0 && c <= 0x17F) {
            const char base = kLatinBase[c - 0xC0];
            if (base != '.')
                c = static_cast<char32_t>(base >= 'a' ? base : base + 0x20);
        } else if (c == 0x212A) {  // the Kelvin sign lowers to k
            c = 'k';
        } else if (c == 0x212B) {  // the Angstrom sign lowers to å
            c = 'a';
        } else if (c == 0x2019) {
            c = '\'';
        }
        out.push_back(c);
    }
    return out;
}

std::string without_quoted_messages(const std::string& text) {
    const std::vector<char32_t> p = code_points(text);
    std::string out;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char32_t close = p[i] == 0xAB ? 0xBB : p[i] == 0x201C ? 0x201D : 0;
        std::size_t end = i + 1;
        while (close && end < p.size() && p[end] != close) ++end;
        if (!close || end == p.size()) {
            append_utf8(out, p[i]);
            continue;
        }
        int words = 0;
        bool in_word = false;
        for (std::size_t k = i + 1; k < end; ++k) {
            const bool letter = is_letter_or_digit(p[k]);
            words += letter && !in_word;
            in_word = letter;
        }
        if (words >= 3) {
            out += ' ';
            i = end;
        } else {
            append_utf8(out, p[i]);
        }
    }
    return out;
}

std::string one_decimal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace qcm::bank_check
