// qcm-backend against oversized, slow, crafted and concurrent clients, over raw loopback
// sockets where the request must be malformed on purpose or sent from another source address.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "backend_helpers.h"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace qcm::testing {
namespace {

class Socket {
  public:
    // A connection to 127.0.0.1:port from the given loopback source address.
    // A small receive buffer makes a client that reads slowly, or never.
    Socket(int port, const std::string& source = "127.0.0.1", int receive_buffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receive_buffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)
            throw std::runtime_error("cannot bind " + source);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
            throw std::runtime_error("cannot connect");
    }
    ~Socket() { ::close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // False once the peer stopped taking bytes (closed or reset).
    bool send_all(const std::string& data) {
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    bool readable(int timeout_ms) const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, timeout_ms) > 0;
    }
    // One answer: the head, then Content-Length bytes of body (or up to the close).
    std::string read_answer(int timeout_ms = 5000) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (true) {
            const auto head_end = pending_.find("\r\n\r\n");
            if (head_end != std::string::npos) {
                std::size_t length = 0;
                std::string lower = pending_.substr(0, head_end);
                for (auto& c : lower)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                const auto cl = lower.find("content-length: ");
                if (cl != std::string::npos)
                    length = std::stoul(lower.substr(cl + 16));
                if (pending_.size() >= head_end + 4 + length) {
                    std::string answer = pending_.substr(0, head_end + 4 + length);
                    pending_.erase(0, answer.size());
                    return answer;
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0 || !readable(static_cast<int>(left)))
                return pending_;
            char buf[65536];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0)
                return std::exchange(pending_, {});
            pending_.append(buf, static_cast<std::size_t>(n));
        }
    }
    // True when the server closed the connection within the time.
    bool closed_within(int timeout_ms) {
        char buf[4096];
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (Clock::now() < deadline) {
            if (!readable(50))
                continue;
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0)
                return true;
        }
        return false;
    }

  private:
    int fd_ = -1;
    std::string pending_;
};

int status_of(const std::string& answer) {
    if (answer.rfind("HTTP/1.1 ", 0) != 0)
        return 0;
    return std::stoi(answer.substr(9, 3));
}

json body_of(const std::string& answer) {
    const auto start = answer.find("\r\n\r\n");
    return json::parse(start == std::string::npos ? "" : answer.substr(start + 4), nullptr, false);
}

// Peak resident size of a process, in KiB.
long peak_rss_kib(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

std::string get_questions(const BackendProcess& b, const std::string& extra_headers = {}) {
    return "GET /rest/v1/qcm_questions?select=id&limit=1 HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
           b.anon_key() + "\r\n" + extra_headers + "\r\n";
}

std::string post(const BackendProcess& b, const std::string& path, const std::string& body,
                 const std::string& extra_headers = {}) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + b.anon_key() +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n" + extra_headers + "\r\n" + body;
}

// Sends `total` bytes of `unit` after the head until the server answers; returns the answer
// and how many body bytes went out before it.
std::string stream_until_answer(Socket& s, const std::string& head, const std::string& unit,
                                std::size_t total, std::size_t* sent) {
    *sent = 0;
    if (!s.send_all(head))
        return s.read_answer();
    while (*sent < total) {
        if (s.readable(0))
            break;
        if (!s.send_all(unit))
            break;
        *sent += unit.size();
    }
    return s.read_answer();
}

TEST(BackendHardening, RefusesOversizedRequestsWhileReadingThem) {
    BackendProcess backend;
    const TestUser u = backend.create_user("ines@example.fr");
    const long rss_before = peak_rss_kib(backend.pid());
    const std::size_t flood = 256u << 20;  // far more than any limit, never sent whole

    {  // a chunked body is counted as it comes, without its framing
        Socket s(backend.port());
        const std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
        std::size_t sent = 0;
        const std::string answer = stream_until_answer(
            s,
            "POST /rest/v1/qcm_sessions HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
                backend.anon_key() + "\r\nAuthorization: Bearer " + u.access_token +
                "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
            chunk, flood, &sent);
        EXPECT_EQ(status_of(answer), 413) << answer;
        EXPECT_LT(sent, flood / 4) << "the server kept reading the body";
        std::printf("chunked flood: answered 413 after %zu KiB sent\n", sent / 1024);
    }
    {  // a header line is refused once it passes 8 KiB, not when it ends
        Socket s(backend.port());
        std::size_t sent = 0;
        const std::string answer = stream_until_answer(
            s, "GET /rest/v1/qcm_questions HTTP/1.1\r\nX-Filler: ", std::string(65536, 'x'), flood,
            &sent);
        EXPECT_EQ(status_of(answer), 431) << answer;
        EXPECT_LT(sent, flood / 4);
        std::printf("endless header line: answered 431 after %zu KiB sent\n", sent / 1024);
    }
    {  // so is a request line past 8 KiB
        Socket s(backend.port());
        std::size_t sent = 0;
        const std::string answer = stream_until_answer(
            s, "GET /rest/v1/qcm_questions?a=", std::string(65536, 'x'), flood, &sent);
        EXPECT_EQ(status_of(answer), 414) << answer;
    }
    const long rss_after = peak_rss_kib(backend.pid());
    std::printf("backend peak RSS: %ld KiB before, %ld KiB after the floods\n", rss_before,
                rss_after);
    EXPECT_LT(rss_after - rss_before, 64 * 1024)
        << "peak RSS grew by " << rss_after - rss_before << " KiB";

    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    std::string many;
    for (int i = 0; i < 101; ++i) many += "X-H" + std::to_string(i) + ": v\r\n";
    std::string hundred;
    for (int i = 0; i < 97; ++i) hundred += "X-H" + std::to_string(i) + ": v\r\n";
    const std::string huge_token = std::string(100 * 1024, 'a');
    const std::vector<Case> cases = {
        {"101 header lines", get_questions(backend, many), 431},
        {"100 header lines", get_questions(backend, hundred), 200},
        {"100 KB token on REST",
         get_questions(backend, "Authorization: Bearer " + huge_token + "\r\n"), 401},
        {"100 KB token on auth",
         "GET /auth/v1/user HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + backend.anon_key() +
             "\r\nAuthorization: Bearer " + huge_token + "\r\n\r\n",
         403},
        {"gzip body",
         post(backend, "/rest/v1/qcm_sessions", "\x1f\x8b", "Content-Encoding: gzip\r\n"), 415},
        {"10 GB announced",
         "POST /rest/v1/qcm_sessions HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + backend.anon_key() +
             "\r\nContent-Length: 10737418240\r\n\r\n",
         413},
        {"length and chunked",
         post(backend, "/rest/v1/qcm_sessions", "{}", "Transfer-Encoding: chunked\r\n"), 400},
        {"unknown transfer coding",
         "POST /rest/v1/qcm_sessions HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: gzip, "
         "chunked\r\n\r\n",
         501},
        {"two lengths", post(backend, "/rest/v1/qcm_sessions", "{}", "Content-Length: 2\r\n"), 400},
        {"empty Host",
         "GET /rest/v1/qcm_questions?select=id HTTP/1.1\r\nHost:\r\napikey: " + backend.anon_key() +
             "\r\n\r\n",
         400},
        {"second, foreign Host", get_questions(backend, "Host: evil.example\r\n"), 400},
        // No length and not chunked: no body, answered at once rather than read until close.
        {"POST without a length",
         "POST /auth/v1/logout HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + backend.anon_key() +
             "\r\n\r\n",
         401},
    };
    for (const auto& c : cases) {
        Socket s(backend.port());
        ASSERT_TRUE(s.send_all(c.request)) << c.what;
        const auto start = Clock::now();
        const std::string answer = s.read_answer(3000);
        EXPECT_EQ(status_of(answer), c.status) << c.what << "\n" << answer.substr(0, 300);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(1)) << c.what;
        if (c.status == 401 && std::string(c.what).find("REST") != std::string::npos) {
            EXPECT_EQ(body_of(answer)["code"], "PGRST301") << answer;
        }
    }
}

TEST(BackendHardening, ChunkedAndPipelinedRequestsStillWork) {
    BackendProcess backend;
    const TestUser u = backend.create_user("odile@example.fr");
    const std::string row = json({{"user_id", u.id},
                                  {"module", "Module 01"},
                                  {"score", 3},
                                  {"total", 4},
                                  {"percentage", 75.0},
                                  {"time_spent", 12.5},
                                  {"mistakes", "[]"}})
                                .dump();
    const std::string half = row.substr(0, row.size() / 2), rest = row.substr(row.size() / 2);
    auto hex = [](std::size_t n) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%zx", n);
        return std::string(buf);
    };
    Socket s(backend.port());
    // A chunked insert, then two requests sent in one go on the same connection.
    ASSERT_TRUE(s.send_all(
        "POST /rest/v1/qcm_sessions HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + backend.anon_key() +
        "\r\nAuthorization: Bearer " + u.access_token +
        "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
        hex(half.size()) + "\r\n" + half + "\r\n" + hex(rest.size()) + "\r\n" + rest +
        "\r\n0\r\n\r\n"));
    EXPECT_EQ(status_of(s.read_answer()), 201);
    ASSERT_TRUE(s.send_all(get_questions(backend) + get_questions(backend)));
    EXPECT_EQ(status_of(s.read_answer()), 200);
    EXPECT_EQ(status_of(s.read_answer()), 200);
    auto rows = http_request("GET", backend.url() + "/rest/v1/qcm_sessions?select=score",
                             backend.user_headers(u));
    EXPECT_EQ(body_json(rows), json::parse(R"([{"score":3}])"));
}

// Every framing error ends the connection: the bytes after the bad request (a smuggled one,
// behind a proxy that framed it otherwise) are never run.
TEST(BackendHardening, FramingErrorsCloseTheConnection) {
    BackendProcess backend;
    const std::string smuggled =
        "GET /rest/v1/smuggled HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + backend.anon_key() +
        "\r\n\r\n";
    const std::string head =
        "POST /rest/v1/qcm_sessions HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + backend.anon_key() +
        "\r\nContent-Type: application/json\r\n";
    const std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    const std::vector<Case> cases = {
        {"two equal lengths", head + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}", 400},
        {"two lengths", head + "Content-Length: 2\r\nContent-Length: 70\r\n\r\n{}", 400},
        {"length that is no number", head + "Content-Length: abc\r\n\r\n", 400},
        {"empty length", head + "Content-Length:\r\n\r\n", 400},
        {"length list", head + "Content-Length: 2, 2\r\n\r\n{}", 400},
        {"length and chunked",
         head + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"chunk size that is no number", chunked + "zz\r\n{}\r\n0\r\n\r\n", 400},
        {"chunk size with junk", chunked + "2x\r\n{}\r\n0\r\n\r\n", 400},
        {"chunk without its CRLF", chunked + "2\r\n{}XX\r\n0\r\n\r\n", 400},
        {"folded header line", get_questions(backend, "X-A: a\r\n b\r\n"), 400},
        {"bare CR", get_questions(backend, "X-A: a\rb\r\n"), 400},
        {"bare LF", "GET /rest/v1/qcm_questions HTTP/1.1\nHost: 127.0.0.1\n\n", 400},
        {"blank before a colon", head + "Content-Length : 2\r\n\r\n{}", 400},
        {"malformed request line", "GET  /rest/v1/qcm_questions HTTP/1.1\r\n\r\n", 400},
        {"unknown transfer coding", head + "Transfer-Encoding: gzip\r\n\r\n", 501},
    };
    for (const auto& c : cases) {
        Socket s(backend.port());
        ASSERT_TRUE(s.send_all(c.request + smuggled)) << c.what;
        const std::string answer = s.read_answer(3000);
        EXPECT_EQ(status_of(answer), c.status) << c.what << "\n" << answer.substr(0, 300);
        EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.what;
        EXPECT_TRUE(s.closed_within(2000)) << c.what << ": the connection stayed open";
    }
    // The control: the same request after a good one is served.
    Socket s(backend.port());
    ASSERT_TRUE(s.send_all(get_questions(backend) + smuggled));
    EXPECT_EQ(status_of(s.read_answer()), 200);
    EXPECT_EQ(status_of(s.read_answer()), 404);
    // The log line of the control's 404 may be written a moment after its answer.
    std::string log;
    std::size_t runs = 0;
    for (int wait = 0; wait < 200 && runs == 0; ++wait) {
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = backend.log();
        runs = 0;
        for (auto at = log.find("/rest/v1/smuggled"); at != std::string::npos;
             at = log.find("/rest/v1/smuggled", at + 1)) {
            ++runs;
        }
    }
    EXPECT_EQ(runs, 1u) << "only the control's request ran:\n" << log;
}

// Heads that arrive slowly, or never, are read by the loop and hold no place: with four places
// per address, hundreds of them from the application's own address delay nobody.
TEST(BackendHardening, SlowHeadsHoldNoPlace) {
    BackendOptions options;
    options.extra_args = {"--threads", "16"};
    BackendProcess backend(options);
    std::vector<std::unique_ptr<Socket>> slow;
    std::vector<Socket*> trickling;
    for (int i = 0; i < 600; ++i) {
        slow.push_back(std::make_unique<Socket>(
            backend.port(), i % 2 ? "127.0.0.1" : "127.0.0." + std::to_string(2 + i % 7)));
        if (i % 3 == 1) {  // kept open after an answer
            slow.back()->send_all(get_questions(backend));
            EXPECT_EQ(status_of(slow.back()->read_answer()), 200);
        } else if (i % 3 == 2) {
            slow.back()->send_all("GET /rest/v1/qcm_questions HTTP/1.1\r\nX-Slow: ");
            trickling.push_back(slow.back().get());
        }
    }
    const std::string url = backend.url() + "/rest/v1/qcm_questions?select=id&limit=1";
    std::vector<double> ms;
    for (int i = 0; i < 30; ++i) {
        for (auto* t : trickling) t->send_all("x");
        const auto start = Clock::now();
        EXPECT_EQ(http_request("GET", url, backend.anon_headers()).status, 200);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::sort(ms.begin(), ms.end());
    std::printf("normal requests beside 600 slow heads: median %.1f ms, max %.1f ms\n",
                ms[ms.size() / 2], ms.back());
    EXPECT_LT(ms.back(), 100.0);
    // The trickling heads still run out of time, and are told so.
    for (auto* t : trickling) t->send_all("x");
    EXPECT_EQ(status_of(trickling.front()->read_answer(15000)), 408);
}

// A request whose body is on its way holds its place; one address gets a quarter of them, and
// the next request from it waits its turn while another address is served at once.
TEST(BackendHardening, PlacesAreCappedPerAddress) {
    BackendOptions options;
    options.extra_args = {"--threads", "16"};  // four per client address
    BackendProcess backend(options);
    std::vector<std::unique_ptr<Socket>> uploading;
    const std::string upload = post(backend, "/rest/v1/qcm_sessions", "{\"score\":1}");
    for (int i = 0; i < 4; ++i) {
        uploading.push_back(std::make_unique<Socket>(backend.port()));
        uploading.back()->send_all(upload.substr(0, upload.size() - 3));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Socket waiting(backend.port());
    waiting.send_all(get_questions(backend));
    EXPECT_FALSE(waiting.readable(300)) << "served past the address's four places";
    const auto other_start = Clock::now();
    Socket other(backend.port(), "127.0.0.2");
    other.send_all(get_questions(backend));
    EXPECT_EQ(status_of(other.read_answer()), 200);
    EXPECT_LT(Clock::now() - other_start, std::chrono::milliseconds(100));
    for (auto& u : uploading) u->send_all(upload.substr(upload.size() - 3));
    const auto turn = Clock::now();
    EXPECT_EQ(status_of(waiting.read_answer()), 200);
    EXPECT_LT(Clock::now() - turn, std::chrono::milliseconds(500));
}

long resident_kib(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// Open descriptors of a process, and how many of them are database connections.
std::pair<int, int> descriptors(int pid) {
    int all = 0, database = 0;
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        ++all;
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (target.size() > 12 && target.compare(target.size() - 12, 12, "/qcm.sqlite3") == 0)
            ++database;
    }
    return {all, database};
}

// Clients that ask for the whole bank and never read it: the answers wait in the loop, not in
// workers holding database connections, the connections are closed in time, and what the
// burst took is given back.
TEST(BackendHardening, WhatABurstTookIsGivenBack) {
    BackendOptions options;
    options.bank_dir = std::string(QCM_REPO_DIR) + "/bank";
    BackendProcess backend(options);
    const std::string whole =
        "GET /rest/v1/qcm_questions?select=* HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
        backend.anon_key() + "\r\n\r\n";
    for (int i = 0; i < 10; ++i) {
        Socket s(backend.port());
        s.send_all(whole);
        ASSERT_EQ(status_of(s.read_answer()), 200);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const long idle_rss = resident_kib(backend.pid());
    const int idle_descriptors = descriptors(backend.pid()).first;
    int peak_database = 0;
    double closed_after = -1;
    {
        std::vector<std::unique_ptr<Socket>> readers;
        for (int i = 0; i < 300; ++i) {
            readers.push_back(std::make_unique<Socket>(
                backend.port(), "127.0.0." + std::to_string(1 + i % 50), 4096));
            readers.back()->send_all(whole);
        }
        const auto start = Clock::now();
        while (Clock::now() - start < std::chrono::seconds(30)) {
            const auto [all, database] = descriptors(backend.pid());
            peak_database = std::max(peak_database, database);
            if (all <= idle_descriptors) {
                closed_after = std::chrono::duration<double>(Clock::now() - start).count();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    EXPECT_GE(closed_after, 0) << "the unread connections were never closed";
    EXPECT_LE(peak_database, 64) << "database connections are pooled and bounded";
    std::this_thread::sleep_for(std::chrono::seconds(7));
    const long after_rss = resident_kib(backend.pid());
    std::printf(
        "300 unread answers: closed after %.1f s, %d database connections at most; RSS "
        "%ld KiB idle, %ld KiB after\n",
        closed_after, peak_database, idle_rss, after_rss);
    EXPECT_EQ(descriptors(backend.pid()).second, 0) << "idle database connections close";
    EXPECT_LE(after_rss, 2 * idle_rss);
}

double cpu_seconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Out of descriptors, a new connection is answered 503 and closed, without spinning, and the
// backend serves again once connections go.
TEST(BackendHardening, ConnectionsPastTheDescriptorLimitAreRefused) {
    BackendProcess backend;
    const rlimit low{64, 64};
    ASSERT_EQ(::prlimit(backend.pid(), RLIMIT_NOFILE, &low, nullptr), 0);
    std::vector<std::unique_ptr<Socket>> held;
    int refused = 0;
    for (int i = 0; i < 100; ++i) {
        held.push_back(std::make_unique<Socket>(backend.port()));
        if (held.back()->readable(50)) {
            const std::string answer = held.back()->read_answer(1000);
            EXPECT_EQ(status_of(answer), 503) << answer;
            refused += status_of(answer) == 503;
            EXPECT_TRUE(held.back()->closed_within(1000));
            held.pop_back();
        }
    }
    EXPECT_GE(refused, 30);
    const double cpu = cpu_seconds(backend.pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(cpu_seconds(backend.pid()) - cpu, 0.3) << "the backend spins at the limit";
    held.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(http_request("GET", backend.url() + "/rest/v1/qcm_questions?select=id&limit=1",
                           backend.anon_headers())
                  .status,
              200);
}

// A storm of sign-ups waits for the password hashing on workers of its own: session inserts
// from the same address go on meanwhile.
TEST(BackendHardening, PasswordHashingHoldsNoPlaceOfOtherRequests) {
    BackendOptions options;
    options.extra_args = {"--threads", "16", "--rate-limit", "100000"};
    BackendProcess backend(options);
    const TestUser u = backend.create_user("victor@example.fr");
    constexpr int signups = 80;
    std::atomic<int> signed_up{0}, failed{0};
    std::vector<std::thread> storm;
    for (int i = 0; i < signups; ++i) {
        storm.emplace_back([&, i] {
            auto r = http_request("POST", backend.url() + "/auth/v1/signup", backend.anon_headers(),
                                  json({{"email", "storm" + std::to_string(i) + "@example.fr"},
                                        {"password", "secret123"}})
                                      .dump(),
                                  120000);
            ++(r.status == 200 ? signed_up : failed);
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<double> ms;
    for (int k = 0; k < 20; ++k) {
        const auto start = Clock::now();
        auto r =
            http_request("POST", backend.url() + "/rest/v1/qcm_sessions", backend.user_headers(u),
                         json({{"user_id", u.id}, {"module", "Module 01"}, {"score", k}}).dump());
        EXPECT_EQ(r.status, 201) << r.body;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    const int during = signed_up;
    for (auto& t : storm) t.join();
    std::sort(ms.begin(), ms.end());
    std::printf(
        "session inserts during %d sign-ups (%d done meanwhile): median %.1f ms, max "
        "%.1f ms\n",
        signups, during, ms[ms.size() / 2], ms.back());
    EXPECT_LT(during, signups) << "the inserts did not overlap the storm";
    EXPECT_LT(ms.back(), 1000.0);
    EXPECT_EQ(signed_up, signups);
    EXPECT_EQ(failed, 0);
}

std::string verify_url(const BackendProcess& b, const std::string& token,
                       const std::string& redirect) {
    return b.url() + "/auth/v1/verify?token=" + token +
           "&type=signup&redirect_to=" + url_encode(redirect);
}

TEST(BackendHardening, RedirectsOnlyToThisMachine) {
    BackendOptions options;
    options.require_confirmation = true;
    BackendProcess backend(options);
    const std::vector<std::string> foreign = {
        "http://localhost:1@evil.example/",
        "http://localhost\\@evil.example/",
        "http://localhost\\evil.example/",
        "http:/\\evil.example/",
        "http://localhost%2F@evil.example/",
        "http://127.0.0.1%40evil.example/",
        "http://127.0.0.1.evil.example/",
        "http://localhost.evil.example/",
        "http://evil.example/?http://localhost/",
        "http://[::1]@evil.example/",
        "http://[::ffff:7f00:1]/",
        "http://0x7f.0.0.1/",
        "http://2130706433/",
        "http://0177.0.0.1/",
        "http://localhost:99999/",
        "http://localhost:/",
        "http://localhost./",
        "//localhost/callback",
        "localhost:3000/callback",
        "javascript:alert(1)//localhost",
        "http://localhost/#x",
        "http://local host/",
    };
    for (const auto& target : foreign) {
        auto r = http_request("GET", verify_url(backend, "no-such-token", target));
        EXPECT_NE(r.status, 303) << target;
        EXPECT_EQ(r.headers.count("location"), 0u) << target << " -> " << r.headers["location"];
    }
    const std::vector<std::string> loopback = {
        "http://localhost:3000/callback", "http://127.0.0.1/",
        "http://127.1.2.3:8080/x?y=1",    "http://[::1]:5173/",
        "HTTPS://LocalHost/cb",           "http://localhost"};
    for (const auto& target : loopback) {
        auto r = http_request("GET", verify_url(backend, "no-such-token", target));
        EXPECT_EQ(r.status, 303) << target;
        EXPECT_EQ(r.headers["location"].rfind(target + "#error=access_denied", 0), 0u)
            << target << " -> " << r.headers["location"];
    }

    // A live link with a foreign target confirms the address, and no token leaves.
    auto signup =
        http_request("POST", backend.url() + "/auth/v1/signup", backend.anon_headers(),
                     json({{"email", "paul@example.fr"}, {"password", "secret123"}}).dump());
    ASSERT_EQ(signup.status, 200);
    const std::string link = mail_link(outbox_mails(backend).back());
    const std::string token = link.substr(link.find("token=") + 6, 48);
    auto r = http_request("GET", verify_url(backend, token, "http://localhost:1@evil.example/"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers.count("location"), 0u);
    EXPECT_EQ(r.body.find("access_token"), std::string::npos);
}

std::string sign_in_request(const BackendProcess& b, const std::string& email,
                            const std::string& password) {
    return post(b, "/auth/v1/token?grant_type=password",
                json({{"email", email}, {"password", password}}).dump());
}

TEST(BackendHardening, WrongGuessesAreCountedPerAccountWhateverTheAddress) {
    BackendProcess backend;  // 30 per 5 minutes
    const TestUser target = backend.create_user("quentin@example.fr");
    const TestUser other = backend.create_user("rose@example.fr");
    // 40 wrong guesses, each from its own address, eight at a time.
    std::vector<int> statuses(40);
    std::vector<std::thread> threads;
    std::atomic<int> next{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i; (i = next++) < 40;) {
                Socket s(backend.port(), "127.0.0." + std::to_string(i + 2));
                s.send_all(
                    sign_in_request(backend, "Quentin@Example.fr ", "guess" + std::to_string(i)));
                statuses[static_cast<std::size_t>(i)] = status_of(s.read_answer(10000));
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 400), 30);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), 10);
    {  // the account is closed to guesses now, the right password included
        Socket s(backend.port(), "127.0.0.100");
        s.send_all(sign_in_request(backend, target.email, target.password));
        const std::string answer = s.read_answer(10000);
        EXPECT_EQ(status_of(answer), 429);
        EXPECT_EQ(body_of(answer)["error_code"], "over_request_rate_limit");
    }
    {  // another account is not
        Socket s(backend.port(), "127.0.0.101");
        s.send_all(sign_in_request(backend, other.email, other.password));
        EXPECT_EQ(status_of(s.read_answer(10000)), 200);
    }
}

TEST(BackendHardening, StatusesOfOversizedOrOddInput) {
    BackendOptions options;
    options.env["QCM_BACKEND_JWT_SECRET"] = test_jwt_secret;
    BackendProcess backend(options);
    const TestUser u = backend.create_user("sarah@example.fr");

    auto upsert = backend.user_headers(u);
    upsert["Prefer"] = "resolution=merge-duplicates";
    auto twice =
        http_request("POST", backend.url() + "/rest/v1/qcm_user_stats?on_conflict=user_id,user_id",
                     upsert, json({{"user_id", u.id}, {"total_questions", 1}}).dump());
    EXPECT_EQ(twice.status, 400) << twice.body;
    EXPECT_EQ(body_json(twice)["code"], "42P10");

    // Metadata that would make the token too long is refused at sign-up, with a clear reason.
    auto too_big = http_request("POST", backend.url() + "/auth/v1/signup", backend.anon_headers(),
                                json({{"email", "tom@example.fr"},
                                      {"password", "secret123"},
                                      {"data", {{"full_name", std::string(2600, 'x')}}}})
                                    .dump());
    EXPECT_EQ(too_big.status, 422) << too_big.body;
    EXPECT_EQ(body_json(too_big)["error_code"], "validation_failed");
    auto grow = http_request("PUT", backend.url() + "/auth/v1/user", backend.user_headers(u),
                             json({{"data", {{"bio", std::string(3000, 'y')}}}}).dump());
    EXPECT_EQ(grow.status, 422) << grow.body;
    // The largest metadata allowed, with the longest address, still makes a usable token.
    const std::string longest = std::string(64, 'a') + "@" + std::string(63, 'b') + "." +
                                std::string(63, 'c') + "." + std::string(59, 'd') + ".fr";
    ASSERT_EQ(longest.size(), 255u);
    json data = {{"full_name", ""}};
    data["full_name"] = std::string(2048 - json(data).dump().size(), 'z');
    auto largest =
        http_request("POST", backend.url() + "/auth/v1/signup", backend.anon_headers(),
                     json({{"email", longest}, {"password", "secret123"}, {"data", data}}).dump());
    ASSERT_EQ(largest.status, 200) << largest.body;
    TestUser big{body_json(largest)["user"]["id"], longest, "secret123",
                 body_json(largest)["access_token"], body_json(largest)["refresh_token"]};
    EXPECT_EQ(
        http_request("GET", backend.url() + "/auth/v1/user", backend.user_headers(big)).status,
        200);
    EXPECT_EQ(http_request("GET", backend.url() + "/rest/v1/qcm_sessions?select=id",
                           backend.user_headers(big))
                  .status,
              200);

    // Expiries no date can hold are refused, not overflowed.
    for (const json& exp : {json(1e300), json(18446744073709551615ull), json(-1e300)}) {
        const std::string token = forge_token(
            {{"alg", "HS256"}, {"typ", "JWT"}},
            {{"sub", u.id}, {"role", "authenticated"}, {"aud", "authenticated"}, {"exp", exp}},
            test_jwt_secret);
        auto headers = backend.anon_headers();
        headers["Authorization"] = "Bearer " + token;
        auto r = http_request("GET", backend.url() + "/rest/v1/qcm_sessions?select=id", headers);
        EXPECT_EQ(r.status, 401) << exp << " " << r.body;
    }
    // A token lifetime past a year is refused at start-up.
    BackendOptions huge_ttl;
    huge_ttl.extra_args = {"--token-ttl", "99999999999999999999"};
    EXPECT_THROW(BackendProcess refused(huge_ttl), std::runtime_error);
}

TEST(BackendHardening, ConcurrentSignUpsAndWritesAllSucceed) {
    BackendOptions options;
    options.extra_args = {"--rate-limit", "100000"};
    BackendProcess backend(options);
    constexpr int clients = 100;  // bench/backend_hardening_bench runs 1000
    std::atomic<int> failures{0};
    std::atomic<int> next{0};
    std::string first_failure;
    std::mutex failure_mutex;
    auto failed = [&](const HttpResponse& r, const char* what) {
        if (++failures == 1) {
            std::lock_guard<std::mutex> lock(failure_mutex);
            first_failure = std::string(what) + " " + std::to_string(r.status) + " " + r.body;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&] {
            const int i = next++;
            try {
                auto signup =
                    http_request("POST", backend.url() + "/auth/v1/signup", backend.anon_headers(),
                                 json({{"email", "load" + std::to_string(i) + "@example.fr"},
                                       {"password", "secret123"}})
                                     .dump(),
                                 60000);
                if (signup.status != 200)
                    return failed(signup, "sign-up");
                const json session = body_json(signup);
                TestUser u{session["user"]["id"], "", "", session["access_token"], ""};
                for (int k = 0; k < 3; ++k) {
                    auto insert = http_request("POST", backend.url() + "/rest/v1/qcm_sessions",
                                               backend.user_headers(u),
                                               json({{"user_id", u.id},
                                                     {"module", "Module 0" + std::to_string(k + 1)},
                                                     {"score", k},
                                                     {"total", 3},
                                                     {"percentage", 0.0},
                                                     {"time_spent", 1.0},
                                                     {"mistakes", "[]"}})
                                                   .dump(),
                                               60000);
                    if (insert.status != 201)
                        return failed(insert, "insert");
                }
            } catch (const std::exception&) {
                ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0) << first_failure;
    const std::string log = backend.log();
    EXPECT_EQ(log.find(" 503 "), std::string::npos);
    EXPECT_EQ(log.find(" 500 "), std::string::npos);
}

}  // namespace
}  // namespace qcm::testing
