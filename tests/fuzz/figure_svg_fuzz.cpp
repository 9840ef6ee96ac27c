// The check of a figure file from the figures folder, before Qt SVG ever reads it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "data/figure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qcm::SvgCheck check = qcm::check_figure_svg(text);
    // A figure let through always has a drawable size.
    if (check.ok() && !(check.width > 0 && check.height > 0))
        std::abort();
    return 0;
}
