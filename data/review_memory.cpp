#include "data/review_memory.h"

#include <algorithm>
#include <utility>

namespace qcm {

ReviewMemory::ReviewMemory(fsrs::Parameters parameters) : scheduler_(std::move(parameters)) {}

namespace {

// Each byte's value as a hexadecimal digit, 16 for any other byte: one look-up per character of
// the 100,000 ids a long memory replays.
struct HexDigits {
    unsigned char value[256];
    constexpr HexDigits() : value() {
        for (unsigned char& v : value) v = 16;
        for (int c = 0; c < 10; ++c) value['0' + c] = static_cast<unsigned char>(c);
        for (int c = 0; c < 6; ++c) {
            value['a' + c] = static_cast<unsigned char>(10 + c);
            value['A' + c] = static_cast<unsigned char>(10 + c);
        }
    }
};
constexpr HexDigits kHexDigits;

// The number the 16 hexadecimal digits at `text` write; false when one is not a digit.
bool hex_half(const char* text, std::uint64_t& half) {
    unsigned bad = 0;
    std::uint64_t value = 0;
    for (int i = 0; i < 16; ++i) {
        const unsigned digit = kHexDigits.value[static_cast<unsigned char>(text[i])];
        bad |= digit;
        value = value << 4 | (digit & 15u);
    }
    half = value;
    return (bad & 16u) == 0;
}

}  // namespace

std::optional<ReviewMemory::ClientId> ReviewMemory::client_id_of(const std::string& text) {
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-')
        return std::nullopt;
    // 8-4-4-4-12 digits, without the dashes, as two halves of 16.
    char digits[32];
    const char* const s = text.data();
    std::copy(s, s + 8, digits);
    std::copy(s + 9, s + 13, digits + 8);
    std::copy(s + 14, s + 18, digits + 12);
    std::copy(s + 19, s + 23, digits + 16);
    std::copy(s + 24, s + 36, digits + 20);
    ClientId id;
    if (!hex_half(digits, id.high) || !hex_half(digits + 16, id.low))
        return std::nullopt;
    return id;
}

std::size_t ReviewMemory::ClientIdSet::slot_of(const ClientId& id) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot =
        static_cast<std::size_t>((id.high ^ id.low) * 0x9E3779B97F4A7C15ULL >> 17) & mask;
    for (;; slot = (slot + 1) & mask) {
        const ClientId& held = slots_[slot];
        if (held == id || held == ClientId{})
            return slot;
    }
}

bool ReviewMemory::ClientIdSet::contains(const ClientId& id) const {
    if (id == ClientId{})
        return has_zero_;
    return !slots_.empty() && slots_[slot_of(id)] == id;
}

bool ReviewMemory::ClientIdSet::insert(const ClientId& id) {
    if (id == ClientId{}) {
        if (has_zero_)
            return false;
        has_zero_ = true;
        ++size_;
        return true;
    }
    reserve(size_ + 1);
    ClientId& slot = slots_[slot_of(id)];
    if (slot == id)
        return false;
    slot = id;
    ++size_;
    return true;
}

// At most half full, so that a search ends after a few slots.
void ReviewMemory::ClientIdSet::reserve(std::size_t count) {
    if (count * 2 <= slots_.size())
        return;
    std::size_t capacity = 64;
    while (capacity < count * 2) capacity *= 2;
    std::vector<ClientId> old = std::exchange(slots_, std::vector<ClientId>(capacity));
    for (const ClientId& id : old) {
        if (!(id == ClientId{}))
            slots_[slot_of(id)] = id;
    }
}

bool ReviewMemory::knows(const std::string& client_id) const {
    const auto id = client_id_of(client_id);
    return id && client_ids_.contains(*id);
}

ReviewMemory::QuestionLog* ReviewMemory::log(const ReviewEntry& entry) {
    const auto id = client_id_of(entry.client_id);
    if (!id || !client_ids_.insert(*id))
        return nullptr;
    QuestionLog& question_log = logs_[entry.question_id];
    question_log.reviews.push_back({entry.reviewed_at, *id, entry.grade});
    if (entry.grade == fsrs::Grade::again)
        ever_missed_ = true;
    return &question_log;
}

bool ReviewMemory::add(const ReviewEntry& entry) {
    QuestionLog* question_log = log(entry);
    if (question_log == nullptr)
        return false;
    const std::vector<Logged>& reviews = question_log->reviews;
    const Logged& added = reviews.back();
    // In time order, the usual case, the card just moves on; otherwise the question's reviews
    // are taken again in order.
    if (reviews.size() == 1 || !(added < reviews[reviews.size() - 2])) {
        QuestionMemory& memory = memory_[entry.question_id];
        memory.card = scheduler_.review(memory.card, added.at, added.grade);
        if (added.grade == fsrs::Grade::again)
            ++memory.wrong;
    } else {
        replay(entry.question_id, *question_log);
    }
    return true;
}

std::size_t ReviewMemory::add_all(const std::vector<ReviewEntry>& entries) {
    client_ids_.reserve(client_ids_.size() + entries.size());
    std::vector<std::pair<const std::string*, QuestionLog*>> touched;
    std::size_t added = 0;
    for (const ReviewEntry& entry : entries) {
        QuestionLog* question_log = log(entry);
        if (question_log == nullptr)
            continue;
        ++added;
        if (!question_log->touched) {
            question_log->touched = true;
            touched.emplace_back(&entry.question_id, question_log);
        }
    }
    for (auto& [question_id, question_log] : touched) {
        question_log->touched = false;
        replay(*question_id, *question_log);
    }
    return added;
}

void ReviewMemory::replay(const std::string& question_id, QuestionLog& question_log) {
    std::sort(question_log.reviews.begin(), question_log.reviews.end());
    QuestionMemory memory;
    for (const Logged& review : question_log.reviews) {
        memory.card = scheduler_.review(memory.card, review.at, review.grade);
        if (review.grade == fsrs::Grade::again)
            ++memory.wrong;
    }
    memory_[question_id] = memory;
}

const QuestionMemory* ReviewMemory::find(const std::string& question_id) const {
    const auto found = memory_.find(question_id);
    return found == memory_.end() ? nullptr : &found->second;
}

namespace {

bool sooner(const DueQuestion& a, const DueQuestion& b) {
    return a.due != b.due ? a.due < b.due : a.question_id < b.question_id;
}

}  // namespace

std::vector<DueQuestion> due_questions(const ReviewMemory& memory, fsrs::UnixMillis now,
                                       const QuestionFilter& keep) {
    std::vector<DueQuestion> due;
    for (const auto& [question_id, question] : memory.questions()) {
        if (question.card.due <= now && keep(question_id))
            due.push_back({question_id, question.card.due});
    }
    std::sort(due.begin(), due.end(), sooner);
    return due;
}

std::vector<DueQuestion> upcoming_questions(const ReviewMemory& memory, fsrs::UnixMillis now,
                                            std::size_t limit, const QuestionFilter& keep) {
    std::vector<DueQuestion> upcoming;
    for (const auto& [question_id, question] : memory.questions()) {
        if (question.card.due > now && keep(question_id))
            upcoming.push_back({question_id, question.card.due});
    }
    const std::size_t kept = std::min(limit, upcoming.size());
    std::partial_sort(upcoming.begin(), upcoming.begin() + static_cast<std::ptrdiff_t>(kept),
                      upcoming.end(), sooner);
    upcoming.resize(kept);
    return upcoming;
}

}  // namespace qcm
