// Text helpers of the bank validator: UTF-8 code points, French letters, and the folding that
// scripts/bank-audit does, so that both count the same words.
#pragma once

#include <string>
#include <vector>

namespace qcm::bank_check {

// Code points of a UTF-8 text (the JSON parser has already refused ill-formed UTF-8).
std::vector<char32_t> code_points(const std::string& text);
void append_utf8(std::string& out, char32_t c);
std::string utf8(const std::vector<char32_t>& points, std::size_t from, std::size_t to);

bool is_space(char32_t c);   // also the no-break and narrow no-break spaces
bool is_digit(char32_t c);   // ASCII digits: the bank writes no other
bool is_letter(char32_t c);  // ASCII and Latin letters (accents included)
bool is_letter_or_digit(char32_t c);
bool is_upper(char32_t c);
// French capitals as the bank writes them: ASCII, Latin-1 (À to Þ but ×), Œ and Ÿ.
char32_t to_lower(char32_t c);

// Two texts a reader would call the same: case, runs of spaces (also non-breaking) and
// typographic apostrophes do not count.
std::string normalise(const std::string& text);

// Python's unicodedata.normalize("NFD", text.lower()) without its combining marks, and the
// typographic apostrophe as "'": what scripts/bank-audit matches its words in. Letters that
// decompose into an ASCII letter become it; every other character stays as it is.
std::vector<char32_t> fold(const std::string& text);

// The text with every « … » quotation of three words or more left out (a METAR or TAF message,
// a quoted sentence): one or two quoted words are a term and stay.
std::string without_quoted_messages(const std::string& text);

std::string one_decimal(double value);

}  // namespace qcm::bank_check
