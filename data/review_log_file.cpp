#include "data/review_log_file.h"

#include "data/json.h"
#include "data/json_limits.h"
#include "data/local_file.h"

namespace qcm {

namespace {

// No line of ours comes near this; a longer one is not a review.
constexpr std::size_t kMaxLineBytes = 4096;
constexpr std::size_t kMaxLineDepth = 4;

// Our own lines, in the exact form review_log_line writes them, read without building a JSON
// value: a log of a hundred thousand reviews opens in a few tens of milliseconds. Anything else
// (hand-edited, escaped, reordered) goes through the JSON reader.
bool take(std::string_view& line, std::string_view literal) {
    if (line.substr(0, literal.size()) != literal)
        return false;
    line.remove_prefix(literal.size());
    return true;
}

// A plain text up to the next quote: printable ASCII only, so that nothing needs unescaping or
// checking as UTF-8.
bool take_plain(std::string_view& line, std::string_view& value) {
    std::size_t end = 0;
    while (end < line.size() && line[end] != '"') {
        const auto c = static_cast<unsigned char>(line[end]);
        if (c < 0x20 || c >= 0x7f || c == '\\')
            return false;
        ++end;
    }
    if (end == line.size())
        return false;
    value = line.substr(0, end);
    line.remove_prefix(end + 1);
    return true;
}

enum class Fast { entry, invalid, not_ours };

Fast read_our_line(std::string_view line, ReviewEntry& entry) {
    std::string_view id, at, grade, client;
    if (!take(line, R"({"question_id":")") || !take_plain(line, id) ||
        !take(line, R"(,"reviewed_at":")") || !take_plain(line, at) ||
        !take(line, R"(,"grade":")") || !take_plain(line, grade) ||
        !take(line, R"(,"client_id":")") || !take_plain(line, client) || line != "}")
        return Fast::not_ours;
    std::string why;
    auto read = review_entry_from_fields(id, at, grade, client, why);
    if (!read)
        return Fast::invalid;
    entry = std::move(*read);
    return Fast::entry;
}

std::optional<ReviewEntry> read_line(std::string_view line) {
    ReviewEntry entry;
    switch (read_our_line(line, entry)) {
        case Fast::entry:
            return entry;
        case Fast::invalid:
            return std::nullopt;
        case Fast::not_ours:
            break;
    }
    if (line.size() > kMaxLineBytes)
        return std::nullopt;
    const Json json = parse_json_bounded(line, kMaxLineDepth);
    if (json.is_discarded())
        return std::nullopt;
    std::string why;
    return review_entry_from_json(json, why);
}

}  // namespace

std::string review_log_line(const ReviewEntry& entry) {
    return to_json(entry).dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

ReviewLogFile::Contents parse_review_log(std::string_view text) {
    ReviewLogFile::Contents contents;
    contents.entries.reserve(text.size() / 150);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            // Cut short by a killed program or a full disk: never acknowledged.
            contents.torn_last_line = true;
            break;
        }
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos)
            continue;
        if (auto entry = read_line(line))
            contents.entries.push_back(std::move(*entry));
        else
            ++contents.unreadable_lines;
    }
    return contents;
}

ReviewLogFile::Contents ReviewLogFile::read() const {
    const LocalFileText file = read_local_file(path_, kMaxReviewLogBytes);
    if (file.state == LocalFileText::State::missing)
        return {};
    if (file.state != LocalFileText::State::read) {
        Contents contents;
        contents.problem = file.reason;
        return contents;
    }
    return parse_review_log(file.text);
}

void ReviewLogFile::append(const std::vector<ReviewEntry>& entries) const {
    std::string text;
    for (const ReviewEntry& entry : entries) text += review_log_line(entry);
    if (!text.empty())
        append_to_local_file(path_, text);
}

void ReviewLogFile::remove() const {
    remove_local_file(path_);
}

std::optional<std::string> review_log_report(const std::string& path,
                                             const ReviewLogFile::Contents& contents) {
    const std::string head = "[Warning] Journal des révisions " + path;
    if (contents.problem)
        return head + " illisible (" + *contents.problem + ") : la mémoire des questions est vide";
    std::string dropped;
    if (contents.unreadable_lines == 1)
        dropped = "1 ligne illisible est ignorée";
    else if (contents.unreadable_lines > 1)
        dropped = std::to_string(contents.unreadable_lines) + " lignes illisibles sont ignorées";
    if (contents.torn_last_line) {
        dropped += std::string(dropped.empty() ? "" : " ; ") +
                   "la dernière ligne, incomplète (arrêt brutal pendant un enregistrement), est "
                   "ignorée";
    }
    if (dropped.empty())
        return std::nullopt;
    return head + " : " + dropped;
}

}  // namespace qcm
