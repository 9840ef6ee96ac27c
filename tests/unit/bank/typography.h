// French typography of the bank's texts, and sources a candidate can look up.
#pragma once

#include <string>
#include <vector>

namespace qcm::bank_check {

// Appends one line per fault of the text to `problems`, each starting with `at`. The rules:
// a no-break space (U+00A0, the same everywhere) before ":", ";", "?", "!", inside « »,
// between a number and its unit (and between hours and minutes), as the thousands separator;
// "…" rather than "..."; the true minus sign before a temperature; the regulations named one
// way.
void check_typography(const std::string& text, const std::string& at,
                      std::vector<std::string>& problems);

// The unit symbols that take a no-break space after their number, longest first.
const std::vector<std::string>& unit_symbols();

// Whether a source names something a candidate can look up: a regulation's article or point,
// an AMC or GM, an ICAO annex or document, a WMO code or publication, a French code or order
// with its article, the AIP, or a named reference work with its chapter or its author and year.
// A bare topic label ("Météorologie aéronautique : brises de mer et de terre") is not.
bool checkable_source(const std::string& source);

}  // namespace qcm::bank_check
