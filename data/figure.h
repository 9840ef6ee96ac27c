#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The figures of the bank: one SVG file per id in a figures folder (bank/figures/<id>.svg).
// No Qt here: the bank's validator checks the files with the same rules as the application.
namespace qcm {

// "<family>-NN" in lower case ("carte-oaci-01"): words of a-z and 0-9 joined by single
// hyphens, then two digits. The id becomes a file name, so nothing else is ever looked up.
bool is_figure_id(std::string_view id);

// What a figure file may be: the drawing program's figures are a few hundred kilobytes at most.
inline constexpr std::size_t max_figure_bytes = 2 * 1024 * 1024;
inline constexpr std::size_t max_figure_depth = 32;
inline constexpr std::size_t max_figure_elements = 20000;

struct SvgCheck {
    std::string problem;  // in French; empty when the figure is sound
    double width = 0;     // of its viewBox
    double height = 0;
    bool ok() const { return problem.empty(); }
};

// The figure format: well-formed XML in UTF-8 without a DOCTYPE, its root `svg` with a viewBox
// of positive size, holding only drawing elements (groups, paths, basic shapes, text), within
// the limits above. Nothing that refers to another file or repeats another part (image, use)
// gets through. Linear in the text's length, whatever the text.
SvgCheck check_figure_svg(std::string_view text);

struct FigureFile {
    std::string path;     // where it was looked for; empty for an id that is refused
    std::string svg;      // the file's text, when readable and sound
    std::string problem;  // in French, when not
    double width = 0;     // of its viewBox
    double height = 0;
    bool ok() const { return problem.empty(); }
};

// The figure `id` of `folder`: refused when the id is not a figure id; else read when it is a
// regular file of at most max_figure_bytes (never blocking on a pipe), and checked.
FigureFile read_figure(const std::string& folder, const std::string& id);

// The id as a log line may show it: at most 80 bytes, control characters replaced.
std::string printable_figure_id(std::string_view id);

}  // namespace qcm
