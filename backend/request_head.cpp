#include "backend/request_head.h"

#include <algorithm>

namespace qcm::backend {

namespace {

const char* const too_large = "Request body too large: the limit is 1 MiB";
const char* const bad_chunks = "Bad request: malformed chunked body";

// RFC 9110's tchar: what a method or a field name is made of.
bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

// Field values: visible characters, blanks and obs-text; never a control character.
bool is_field_value(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u != 0x7f);
    });
}

std::string_view trim_blanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// "name: value" with a token name right before the colon and a clean value; never folded.
bool split_field(std::string_view line, std::string_view* name, std::string_view* value) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    *name = line.substr(0, colon);
    *value = line.substr(colon + 1);
    return is_token(*name) && is_field_value(*value);
}

const char* reason(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 431:
            return "Request Header Fields Too Large";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        default:
            return "Error";
    }
}

}  // namespace

std::string message_body(const std::string& message) {
    return "{\"message\":\"" + message + "\"}";
}

std::string refusal_answer(const Refusal& refusal) {
    std::string answer = "HTTP/1.1 " + std::to_string(refusal.status) + " " +
                         reason(refusal.status) +
                         "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                         std::to_string(refusal.body.size()) + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : refusal.headers) answer += name + ": " + value + "\r\n";
    return answer + "\r\n" + refusal.body;
}

HeadParser::State HeadParser::scan(std::string_view in) {
    while (state_ == State::more && pos_ < in.size()) {
        const char c = in[pos_];
        const std::size_t line_length = pos_ - line_begin_;  // before c
        const bool after_cr = line_length > 0 && in[pos_ - 1] == '\r';
        if (c == '\n') {
            if (!after_cr) {
                refuse(400, "Bad request: a line of the head ends without CR");
                break;
            }
            const std::string_view line = in.substr(line_begin_, line_length - 1);
            line_begin_ = ++pos_;
            if (lines_ == 0) {
                if (!take_request_line(line))
                    break;
            } else if (line.empty()) {
                finish();
                break;
            } else if (!take_header_line(line)) {
                break;
            }
            if (++lines_ - 1 > limits_->max_header_count) {
                refuse(431, "Request header fields too large");
                break;
            }
            continue;
        }
        if (after_cr) {
            refuse(400, "Bad request: a bare CR in the head");
            break;
        }
        ++pos_;
        if (lines_ == 0 && line_length + 1 > limits_->max_request_line) {
            const std::string_view line = in.substr(0, pos_);
            method_ = std::string(line.substr(0, line.find(' ')));
            if (method_.size() < line.size())
                target_ = std::string(line.substr(method_.size() + 1));
            refuse(414, "Request URI too long");
        } else if (lines_ > 0 && line_length + 1 > limits_->max_header_line) {
            refuse_long_line(in.substr(line_begin_, 16));
        } else if (pos_ > limits_->max_head_bytes) {
            refuse(431, "Request header fields too large");
        }
    }
    return state_;
}

void HeadParser::refuse(int status, const std::string& message) {
    refuse_with(status, message_body(message));
}

void HeadParser::refuse_with(int status, std::string body,
                             std::vector<std::pair<std::string, std::string>> headers) {
    refusal_ = Refusal{status, std::move(body), std::move(headers)};
    state_ = State::refused;
}

void HeadParser::refuse_long_line(std::string_view line_start) {
    // A credential that long is no credential: it gets the answer of a bad one.
    const std::string start = lower(line_start);
    if (start.rfind("authorization:", 0) == 0) {
        const std::string path = target_.substr(0, target_.find('?'));
        if (path.rfind("/rest/v1/", 0) == 0) {
            refuse_with(
                401,
                "{\"code\":\"PGRST301\",\"details\":null,\"hint\":null,\"message\":"
                "\"JWT is too long\"}",
                {{"WWW-Authenticate",
                  "Bearer error=\"invalid_token\", error_description=\"JWT is too long\""}});
        } else if (path.rfind("/auth/v1/", 0) == 0) {
            // As the auth server answers any token it cannot read.
            refuse_with(
                403,
                "{\"code\":403,\"error_code\":\"bad_jwt\",\"msg\":\"invalid JWT: unable to parse "
                "or verify signature, JWT is too long\"}");
        } else {
            refuse(401, "JWT is too long");
        }
    } else if (start.rfind("apikey:", 0) == 0) {
        refuse_with(401,
                    "{\"message\":\"Invalid API key\",\"hint\":\"Double check your Supabase "
                    "`anon` or `service_role` API key.\"}");
    } else {
        refuse(431, "Request header fields too large");
    }
}

// METHOD SP request-target SP HTTP-version, single spaces, nothing else.
bool HeadParser::take_request_line(std::string_view line) {
    const auto first = line.find(' ');
    const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    method_ = std::string(line.substr(0, first));
    if (second != std::string_view::npos)
        target_ = std::string(line.substr(first + 1, second - first - 1));
    const std::string_view version =
        second == std::string_view::npos ? std::string_view() : line.substr(second + 1);
    const bool clean_target =
        !target_.empty() && std::all_of(target_.begin(), target_.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u > 0x20 && u != 0x7f;
        });
    if (!is_token(method_) || !clean_target || (version != "HTTP/1.1" && version != "HTTP/1.0")) {
        refuse(400, "Bad request: malformed request line");
        return false;
    }
    return true;
}

bool HeadParser::take_header_line(std::string_view line) {
    if (line.front() == ' ' || line.front() == '\t') {
        refuse(400, "Bad request: folded header line");
        return false;
    }
    std::string_view name, value;
    if (!split_field(line, &name, &value)) {
        refuse(400, "Bad request: malformed header line");
        return false;
    }
    value = trim_blanks(value);
    const std::string field = lower(name);
    if (field == "content-length") {
        ++length_lines_;
        length_text_ = std::string(value);
    } else if (field == "transfer-encoding") {
        ++coding_lines_;
        coding_ = lower(value);
    } else if (field == "host") {
        ++host_lines_;
        blank_host_ = blank_host_ || value.empty();
    }
    return true;
}

void HeadParser::finish() {
    if (coding_lines_ > 0) {
        if (length_lines_ > 0)
            return refuse(400, "Bad request: both Content-Length and Transfer-Encoding");
        if (coding_lines_ > 1 || coding_ != "chunked")
            return refuse(501, "Transfer-Encoding not supported: send chunked or a length");
        framing_ = BodyFraming::chunked;
    } else if (length_lines_ > 0) {
        const bool digits = !length_text_.empty() && length_text_.size() <= 18 &&
                            std::all_of(length_text_.begin(), length_text_.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
        if (length_lines_ > 1 || !digits)
            return refuse(400, "Bad request: invalid Content-Length");
        length_ = std::stoull(length_text_);
        if (length_ > limits_->max_body)
            return refuse(413, too_large);
        framing_ = BodyFraming::length;
    }
    if (host_lines_ > 1 || blank_host_)
        return refuse(400, "Bad request: one non-empty Host header is required");
    state_ = State::done;
}

std::size_t ChunkParser::take(const char* data, std::size_t n) {
    std::size_t i = 0;
    while (i < n && state_ == State::more) {
        if (step_ == Step::data) {
            const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_left_, n - i));
            chunk_left_ -= part;
            i += part;
            if (chunk_left_ == 0)
                step_ = Step::data_cr;
            continue;
        }
        const char c = data[i++];
        if (step_ == Step::data_cr || step_ == Step::data_lf) {
            if (c != (step_ == Step::data_cr ? '\r' : '\n')) {
                refuse(400, bad_chunks);
            } else {
                step_ = step_ == Step::data_cr ? Step::data_lf : Step::size_line;
            }
            continue;
        }
        if (c == '\n' && after_cr_) {
            after_cr_ = false;
            take_line();
            line_.clear();
        } else if (c == '\n' || after_cr_) {
            refuse(400, bad_chunks);  // a bare LF or CR
        } else if (c == '\r') {
            after_cr_ = true;
        } else {
            line_ += c;
            if (line_.size() > limits_->max_chunk_line)
                refuse(400, bad_chunks);
        }
    }
    return i;
}

void ChunkParser::take_line() {
    if (step_ == Step::trailer) {
        if (line_.empty()) {
            state_ = State::done;
            return;
        }
        std::string_view name, value;
        if (++trailer_lines_ > limits_->max_header_count || line_.front() == ' ' ||
            line_.front() == '\t' || !split_field(line_, &name, &value)) {
            refuse(400, bad_chunks);
        }
        return;
    }
    // chunk-size [ BWS ";" chunk-ext ]
    const std::string_view line = line_;
    const auto digits = std::min(line.find_first_not_of("0123456789abcdefABCDEF"), line.size());
    const std::string_view rest = trim_blanks(line.substr(digits));
    if (digits == 0 || (!rest.empty() && rest.front() != ';') || !is_field_value(line)) {
        refuse(400, bad_chunks);
        return;
    }
    std::uint64_t size = 0;
    for (std::size_t k = 0; k < digits; ++k) {
        const char c = line[k];
        size = size * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        if (payload_ + size > limits_->max_body) {
            refuse(413, too_large);
            return;
        }
    }
    payload_ += size;
    chunk_left_ = size;
    step_ = size == 0 ? Step::trailer : Step::data;
}

void ChunkParser::refuse(int status, const std::string& message) {
    refusal_.status = status;
    refusal_.body = message_body(message);
    state_ = State::refused;
}

}  // namespace qcm::backend
