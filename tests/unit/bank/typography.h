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
// with its article, the AIP; a standard or recommendation with its number (ISO 6709, ETSI EN
// 300 328, UIT-R P.525), a circular with its number (OACI Circulaire 216-AN/131, FAA AC 90-48);
// a journal article with its journal, volume and year; or a named work with a locator: its
// chapter, section, page, article or table by number or title, or a numbered article (BU-410
// « ... »), or its author and year. Each part between ";" is judged alone. A bare topic label
// ("Météorologie aéronautique : brises de mer et de terre"), a regulation's bare number, and a
// pointer to "the manufacturer's manual" or to an example are not.
bool checkable_source(const std::string& source);

}  // namespace qcm::bank_check
