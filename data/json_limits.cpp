#include "data/json_limits.h"

#include <optional>
#include <utility>

#include "data/json.h"
#include "data/json_reader.h"

namespace qcm {

bool json_nesting_exceeds(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        switch (text[i]) {
            case '[':
            case '{':
                if (++depth > max_depth)
                    return true;
                break;
            case ']':
            case '}':
                if (depth > 0)
                    --depth;
                break;
            case '"':
                for (++i; i < size && text[i] != '"'; ++i) {
                    if (text[i] == '\\')
                        ++i;
                }
                break;
            default:
                break;
        }
    }
    return false;
}

std::string json_too_deep_text(std::size_t max_depth) {
    return "le JSON est imbriqué sur plus de " + std::to_string(max_depth) + " niveaux";
}

Json parse_json_bounded(std::string_view text, std::size_t max_depth) {
    std::optional<Json> json = read_json(text, max_depth);
    return json ? std::move(*json) : Json(Json::value_t::discarded);
}

}  // namespace qcm
