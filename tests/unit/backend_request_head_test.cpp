// How qcm-backend frames requests: a head or chunked body that two readers could frame
// differently is refused, and one that arrives a byte at a time ends exactly where the same
// bytes sent at once do, leaving what follows for the next request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/request_head.h"

namespace qcm::backend {
namespace {

const ConnectionLimits limits;

struct HeadResult {
    HeadParser::State state;
    std::size_t head_size;
    BodyFraming framing;
    std::uint64_t length;
    int status;
};

HeadResult scan_head(const std::string& bytes, bool bytewise) {
    HeadParser p(limits);
    for (std::size_t n = bytewise ? 1 : bytes.size(); n <= bytes.size(); ++n) {
        if (p.scan(std::string_view(bytes).substr(0, n)) != HeadParser::State::more)
            break;
    }
    return {p.state(), p.head_size(), p.framing(), p.length(), p.refusal().status};
}

const std::string next_request = "GET /next HTTP/1.1\r\n\r\n";

TEST(RequestHead, AcceptedHeadsEndAtTheirBlankLine) {
    struct Case {
        std::string head;
        BodyFraming framing;
        std::uint64_t length;
    };
    const std::vector<Case> cases = {
        {"GET /rest/v1/t?a=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", BodyFraming::none, 0},
        {"GET / HTTP/1.0\r\n\r\n", BodyFraming::none, 0},
        {"POST /x HTTP/1.1\r\nContent-Length: 12\r\n\r\n", BodyFraming::length, 12},
        {"POST /x HTTP/1.1\r\ncontent-length:\t0012 \r\n\r\n", BodyFraming::length, 12},
        {"POST /x HTTP/1.1\r\nContent-Length: 0\r\n\r\n", BodyFraming::length, 0},
        {"POST /x HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n", BodyFraming::chunked, 0},
        {"GET /%C3%A9 HTTP/1.1\r\nX-Name: \xc3\x89lise\r\nX-Empty:\r\n\r\n", BodyFraming::none, 0},
    };
    for (const auto& c : cases) {
        for (bool bytewise : {false, true}) {
            const HeadResult r = scan_head(c.head + next_request, bytewise);
            EXPECT_EQ(r.state, HeadParser::State::done) << c.head << " status " << r.status;
            EXPECT_EQ(r.head_size, c.head.size()) << c.head;
            EXPECT_EQ(r.framing, c.framing) << c.head;
            EXPECT_EQ(r.length, c.length) << c.head;
        }
    }
}

TEST(RequestHead, AmbiguousFramingIsRefused) {
    const std::string post = "POST /rest/v1/qcm_sessions HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    struct Case {
        const char* what;
        std::string head;
        int status;
    };
    const std::vector<Case> cases = {
        {"bare LF ending a line", "GET / HTTP/1.1\nHost: a\r\n\r\n", 400},
        {"bare LF ending the head", "GET / HTTP/1.1\r\nHost: a\r\n\n", 400},
        {"bare CR in a value", "GET / HTTP/1.1\r\nX-A: a\rb\r\n\r\n", 400},
        {"CR CR LF", "GET / HTTP/1.1\r\nX-A: a\r\r\n\r\n", 400},
        {"folded line", "GET / HTTP/1.1\r\nX-A: a\r\n b\r\n\r\n", 400},
        {"folded with a tab", "GET / HTTP/1.1\r\nX-A: a\r\n\tb\r\n\r\n", 400},
        {"blank before the colon", post + "Content-Length : 2\r\n\r\n", 400},
        {"no colon", "GET / HTTP/1.1\r\nbogus\r\n\r\n", 400},
        {"no name", "GET / HTTP/1.1\r\n: x\r\n\r\n", 400},
        {"NUL in a value", std::string("GET / HTTP/1.1\r\nX-A: a\0b\r\n\r\n", 27), 400},
        {"DEL in a value", "GET / HTTP/1.1\r\nX-A: a\x7f\r\n\r\n", 400},
        {"two spaces in the request line", "GET  / HTTP/1.1\r\n\r\n", 400},
        {"no version", "GET /\r\n\r\n", 400},
        {"unknown version", "GET / HTTP/2.0\r\n\r\n", 400},
        {"tab in the request line", "GET\t/ HTTP/1.1\r\n\r\n", 400},
        {"leading empty line", "\r\nGET / HTTP/1.1\r\n\r\n", 400},
        {"two equal lengths", post + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n", 400},
        {"two lengths", post + "Content-Length: 2\r\nContent-Length: 40\r\n\r\n", 400},
        {"length list", post + "Content-Length: 2, 2\r\n\r\n", 400},
        {"signed length", post + "Content-Length: +2\r\n\r\n", 400},
        {"negative length", post + "Content-Length: -1\r\n\r\n", 400},
        {"hexadecimal length", post + "Content-Length: 0x10\r\n\r\n", 400},
        {"empty length", post + "Content-Length:\r\n\r\n", 400},
        {"19 digits", post + "Content-Length: 0000000000000000001\r\n\r\n", 400},
        {"length and chunked", post + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n",
         400},
        {"other coding", post + "Transfer-Encoding: gzip\r\n\r\n", 501},
        {"coding list", post + "Transfer-Encoding: gzip, chunked\r\n\r\n", 501},
        {"two coding lines",
         post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {"two Host lines", "GET / HTTP/1.1\r\nHost: a\r\nHost: a\r\n\r\n", 400},
        {"blank Host", "GET / HTTP/1.1\r\nHost: \r\n\r\n", 400},
        {"body past the limit", post + "Content-Length: 1048577\r\n\r\n", 413},
    };
    for (const auto& c : cases) {
        for (bool bytewise : {false, true}) {
            const HeadResult r = scan_head(c.head + next_request, bytewise);
            EXPECT_EQ(r.state, HeadParser::State::refused) << c.what;
            EXPECT_EQ(r.status, c.status) << c.what;
        }
    }
}

struct ChunkResult {
    ChunkParser::State state;
    std::size_t taken;
    int status;
};

ChunkResult take_chunks(const std::string& bytes, bool bytewise) {
    ChunkParser p(limits);
    std::size_t taken = 0;
    while (taken < bytes.size() && p.state() == ChunkParser::State::more) {
        const std::size_t n = bytewise ? 1 : bytes.size() - taken;
        taken += p.take(bytes.data() + taken, n);
    }
    return {p.state(), taken, p.refusal().status};
}

TEST(ChunkedBody, EndsAtItsLastChunkAndTrailer) {
    const std::vector<std::string> bodies = {
        "5\r\nhello\r\n0\r\n\r\n",
        "5;name=value\r\nhello\r\n3 ; x\r\nabc\r\n0\r\n\r\n",
        "A\r\n0123456789\r\n00\r\n\r\n",
        "0005\r\nhello\r\n0\r\nX-Checksum: 1\r\nX-Other: 2\r\n\r\n",
    };
    for (const auto& body : bodies) {
        for (bool bytewise : {false, true}) {
            const ChunkResult r = take_chunks(body + next_request, bytewise);
            EXPECT_EQ(r.state, ChunkParser::State::done) << body << " status " << r.status;
            EXPECT_EQ(r.taken, body.size()) << body;
        }
    }
}

TEST(ChunkedBody, MalformedFramingIsRefused) {
    struct Case {
        std::string body;
        int status;
    };
    const std::vector<Case> cases = {
        {"zz\r\n", 400},
        {"5x\r\nhello\r\n0\r\n\r\n", 400},
        {"0x5\r\nhello\r\n0\r\n\r\n", 400},
        {"-5\r\nhello\r\n0\r\n\r\n", 400},
        {" 5\r\nhello\r\n0\r\n\r\n", 400},
        {"\r\nhello\r\n0\r\n\r\n", 400},
        {"5\nhello\r\n0\r\n\r\n", 400},
        {"5\r\r\nhello\r\n0\r\n\r\n", 400},
        {"5\r\nhelloX\r\n0\r\n\r\n", 400},
        {"5\r\nhello\n0\r\n\r\n", 400},
        {"0\r\n folded: trailer\r\n\r\n", 400},
        {"0\r\nno colon\r\n\r\n", 400},
        {"5;" + std::string(2000, 'e') + "\r\n", 400},
        {"100001\r\n", 413},
        {"80000\r\n" + std::string(0x80000, 'a') + "\r\n80001\r\n", 413},
    };
    for (const auto& c : cases) {
        for (bool bytewise : {false, true}) {
            const ChunkResult r = take_chunks(c.body, bytewise);
            EXPECT_EQ(r.state, ChunkParser::State::refused) << c.body.substr(0, 40);
            EXPECT_EQ(r.status, c.status) << c.body.substr(0, 40);
        }
    }
}

}  // namespace
}  // namespace qcm::backend
