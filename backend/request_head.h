#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qcm::backend {

// What one connection may send and how long it may take; enforced on the bytes as they arrive.
struct ConnectionLimits {
    std::size_t max_request_line = 8192;
    std::size_t max_header_line = 8192;
    std::size_t max_header_count = 100;
    std::size_t max_head_bytes = 64 * 1024;
    std::size_t max_body = 1024 * 1024;
    std::size_t max_chunk_line = 1024;
    std::chrono::milliseconds head_time{10000};   // from the connection or first byte to the end
    std::chrono::milliseconds body_time{30000};   // the whole body
    std::chrono::milliseconds idle_time{5000};    // waiting for the next request of a connection
    std::chrono::milliseconds write_time{10000};  // for the client to take an answer
    std::chrono::milliseconds drain_time{300};    // reading what is left before a close
    // How long a worker waits for the next request of a kept connection before it leaves the
    // connection to the loop: the next one usually follows at once.
    std::chrono::milliseconds next_request_grace{5};
    int keep_alive_requests = 1000;
};

enum class BodyFraming { none, length, chunked };

// An answer given instead of serving a request; the connection closes after it.
struct Refusal {
    int status = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Reads a request head as RFC 9112 frames it, strictly: anything two readers could frame
// differently (a bare CR or LF, a folded line, a name with blanks before its colon, two or
// malformed lengths, a length beside chunked) is refused rather than guessed at, so that the
// bytes after a bad request are never taken for one. Incremental: each call looks only at the
// bytes not seen yet, so a head trickling in one byte at a time costs no more than one sent whole.
class HeadParser {
  public:
    enum class State { more, done, refused };

    explicit HeadParser(const ConnectionLimits& limits) : limits_(&limits) {}

    // `in` holds the head from its first byte on (and maybe what follows it).
    State scan(std::string_view in);
    void reset() { *this = HeadParser(*limits_); }

    State state() const { return state_; }
    // Once done: the head's size, blank line included, and how its body is framed.
    std::size_t head_size() const { return pos_; }
    BodyFraming framing() const { return framing_; }
    std::uint64_t length() const { return length_; }
    // The request line's method and target, as far as they came (for the log and routing).
    const std::string& method() const { return method_; }
    const std::string& target() const { return target_; }
    const Refusal& refusal() const { return refusal_; }

  private:
    void refuse(int status, const std::string& message);
    void refuse_with(int status, std::string body,
                     std::vector<std::pair<std::string, std::string>> headers = {});
    void refuse_long_line(std::string_view line_start);
    bool take_request_line(std::string_view line);
    bool take_header_line(std::string_view line);
    void finish();

    const ConnectionLimits* limits_;
    State state_ = State::more;
    std::size_t pos_ = 0;
    std::size_t line_begin_ = 0;
    std::size_t lines_ = 0;
    std::string method_;
    std::string target_;
    Refusal refusal_;

    std::size_t length_lines_ = 0;
    std::string length_text_;
    std::size_t coding_lines_ = 0;
    std::string coding_;
    std::size_t host_lines_ = 0;
    bool blank_host_ = false;
    BodyFraming framing_ = BodyFraming::none;
    std::uint64_t length_ = 0;
};

// Follows the framing of a chunked body, strictly (hexadecimal sizes, CRLF after each line and
// each chunk's data), counting the payload against the body limit.
class ChunkParser {
  public:
    enum class State { more, done, refused };

    explicit ChunkParser(const ConnectionLimits& limits) : limits_(&limits) {}

    // Takes bytes of the body; returns how many belong to it (fewer once its end is reached).
    std::size_t take(const char* data, std::size_t n);
    State state() const { return state_; }
    const Refusal& refusal() const { return refusal_; }

  private:
    enum class Step { size_line, data, data_cr, data_lf, trailer };
    void take_line();
    void refuse(int status, const std::string& message);

    const ConnectionLimits* limits_;
    State state_ = State::more;
    Step step_ = Step::size_line;
    std::string line_;
    bool after_cr_ = false;
    std::uint64_t chunk_left_ = 0;
    std::uint64_t payload_ = 0;
    std::size_t trailer_lines_ = 0;
    Refusal refusal_;
};

std::string message_body(const std::string& message);
// "HTTP/1.1 400 Bad Request ... Connection: close" with a JSON body.
std::string refusal_answer(const Refusal& refusal);

}  // namespace qcm::backend
