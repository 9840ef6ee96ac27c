#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/fsrs.h"
#include "data/review_log.h"

namespace qcm {

// What the memory knows of one question: its FSRS card and how often it was answered wrong.
struct QuestionMemory {
    fsrs::Card card;
    int wrong = 0;
};

// The review log replayed: each question's card after its reviews, taken in the order of their
// time (then of their client id), whatever the order they arrived in. A review is known by its
// client id (a UUID), so adding two computers' logs to each other gives their union: nothing
// lost, nothing counted twice, and the same cards on both.
class ReviewMemory {
  public:
    explicit ReviewMemory(fsrs::Parameters parameters = {});

    // False when a review with this client id is already known, or the id is not a UUID.
    bool add(const ReviewEntry& entry);
    // Many at once, each question replayed once; the number that were new.
    std::size_t add_all(const std::vector<ReviewEntry>& entries);

    const QuestionMemory* find(const std::string& question_id) const;
    const std::unordered_map<std::string, QuestionMemory>& questions() const { return memory_; }
    bool knows(const std::string& client_id) const;
    std::size_t review_count() const { return client_ids_.size(); }
    // Whether any question was ever answered wrong.
    bool ever_missed() const { return ever_missed_; }

  private:
    // A UUID as a number: no allocation per review, and the same order as its text.
    struct ClientId {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        bool operator==(const ClientId& o) const { return high == o.high && low == o.low; }
        bool operator<(const ClientId& o) const {
            return high != o.high ? high < o.high : low < o.low;
        }
    };
    // The ids known, in one open-addressed table: no allocation per review, few cache misses.
    class ClientIdSet {
      public:
        bool contains(const ClientId& id) const;
        bool insert(const ClientId& id);  // false when known already
        void reserve(std::size_t count);
        std::size_t size() const { return size_; }

      private:
        std::size_t slot_of(const ClientId& id) const;
        std::vector<ClientId> slots_;  // the all-zero id marks a free slot
        std::size_t size_ = 0;
        bool has_zero_ = false;  // the all-zero id itself
    };
    static std::optional<ClientId> client_id_of(const std::string& text);

    struct Logged {
        fsrs::UnixMillis at;
        ClientId client_id;
        fsrs::Grade grade;
        bool operator<(const Logged& other) const {
            return at != other.at ? at < other.at : client_id < other.client_id;
        }
    };
    struct QuestionLog {
        std::vector<Logged> reviews;
        bool touched = false;  // by the add_all under way
    };
    // Adds to the logs only; nullptr when not new.
    QuestionLog* log(const ReviewEntry& entry);
    void replay(const std::string& question_id, QuestionLog& question_log);

    fsrs::Scheduler scheduler_;
    ClientIdSet client_ids_;
    std::unordered_map<std::string, QuestionLog> logs_;
    std::unordered_map<std::string, QuestionMemory> memory_;
    bool ever_missed_ = false;
};

// A question whose review is due, and when it came due.
struct DueQuestion {
    std::string question_id;
    fsrs::UnixMillis due = 0;
};

using QuestionFilter = std::function<bool(const std::string& question_id)>;

// The questions `keep` accepts that are due at `now`, the most overdue first (ties by id).
std::vector<DueQuestion> due_questions(const ReviewMemory& memory, fsrs::UnixMillis now,
                                       const QuestionFilter& keep);
// The questions `keep` accepts that are not due yet, the closest to due first, at most `limit`.
std::vector<DueQuestion> upcoming_questions(const ReviewMemory& memory, fsrs::UnixMillis now,
                                            std::size_t limit, const QuestionFilter& keep);

// A question is mastered once its memory lasts three weeks.
inline constexpr double kMasteredStability = 21.0;

}  // namespace qcm
