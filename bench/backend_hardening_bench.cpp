// Loopback load on a real qcm-backend, printing `name: value unit` lines:
// - normal requests beside slow-head connections, all from 127.0.0.1, then from 250 addresses
//   (127.0.0.1 among them): goal p99 <= 100 ms;
// - clients that never read their answers, then quiet: goal the database connections closed
//   and the resident size back within twice its idle size;
// - concurrent sign-ups, each followed by session inserts: goal every request acknowledged and
//   inserts p99 <= 1 s while the password hashing runs.
// Exits 1 when a goal is missed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_support.h"
#include "support/backend_process.h"
#include "support/http.h"

namespace {

using qcm::bench::Clock;
using qcm::bench::ms_since;
using qcm::bench::percentile;
using qcm::testing::BackendOptions;
using qcm::testing::BackendProcess;
using qcm::testing::http_request;

// A loopback connection from a chosen source address; closed when it goes.
class Connection {
  public:
    Connection(int port, const std::string& source, int receive_buffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receive_buffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            std::perror("connect");
            std::exit(2);
        }
    }
    ~Connection() { ::close(fd_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    void send(const std::string& data) {
        (void)::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    }
    void read_some() {
        char buf[4096];
        (void)::recv(fd_, buf, sizeof buf, 0);
    }

  private:
    int fd_ = -1;
};

void figure(const std::string& name, double value, const char* unit) {
    std::printf("%s: %.1f %s\n", name.c_str(), value, unit);
    std::fflush(stdout);
}

std::string select_request(const BackendProcess& b, const std::string& select) {
    return "GET /rest/v1/qcm_questions?select=" + select +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + b.anon_key() + "\r\n\r\n";
}

// `slow` connections from the given sources (a third silent, a third idle after one request,
// a third sending their head a byte at a time), then normal requests for a few seconds.
bool slow_heads(const std::string& name, int slow, const std::vector<std::string>& sources) {
    BackendProcess backend;
    const std::string request = select_request(backend, "id&limit=1");
    std::vector<std::unique_ptr<Connection>> held;
    std::vector<Connection*> trickling;
    for (int i = 0; i < slow; ++i) {
        held.push_back(std::make_unique<Connection>(
            backend.port(), sources[static_cast<std::size_t>(i) % sources.size()]));
        if (i % 3 == 1) {
            held.back()->send(request);
            held.back()->read_some();
        } else if (i % 3 == 2) {
            held.back()->send("GET /rest/v1/qcm_questions HTTP/1.1\r\nX-Slow: ");
            trickling.push_back(held.back().get());
        }
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done) {
            for (auto* c : trickling) c->send("x");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    // Within the 5 s an idle connection is kept, so that every kind is there throughout.
    const std::string url = backend.url() + "/rest/v1/qcm_questions?select=id&limit=1";
    std::vector<double> ms;
    long failures = 0;
    const auto until = Clock::now() + std::chrono::seconds(4);
    while (Clock::now() < until) {
        const auto start = Clock::now();
        if (http_request("GET", url, backend.anon_headers(), {}, 30000).status != 200)
            ++failures;
        ms.push_back(ms_since(start));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    done = true;
    trickle.join();
    figure(name + "_connections", slow, "connections");
    figure(name + "_addresses", static_cast<double>(sources.size()), "addresses");
    figure(name + "_requests", static_cast<double>(ms.size()), "requests");
    figure(name + "_p50", percentile(ms, 0.5), "ms");
    figure(name + "_p99", percentile(ms, 0.99), "ms");
    figure(name + "_max", percentile(ms, 1.0), "ms");
    figure(name + "_failed", static_cast<double>(failures), "requests");
    return failures == 0 && percentile(ms, 0.99) <= 100.0;
}

struct ProcessFigures {
    double rss_mib = 0;
    int database_connections = 0;
    int descriptors = 0;
    int threads = 0;
};

ProcessFigures measure(int pid) {
    ProcessFigures f;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream status(proc + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            f.rss_mib = std::stod(line.substr(6)) / 1024.0;
        if (line.rfind("Threads:", 0) == 0)
            f.threads = std::stoi(line.substr(8));
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd", ec)) {
        ++f.descriptors;
        const auto target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (target.size() >= 12 && target.compare(target.size() - 12, 12, "/qcm.sqlite3") == 0)
            ++f.database_connections;
    }
    return f;
}

// Clients that ask for the whole bank and never read the answer (small receive buffers, so
// that most of it stays with the backend), then go quiet.
bool unread_answers(int clients) {
    BackendOptions options;
    options.bank_dir = std::string(QCM_REPO_DIR) + "/bank";
    BackendProcess backend(options);
    const std::string whole = select_request(backend, "*");
    for (int i = 0; i < 20; ++i) {
        Connection c(backend.port(), "127.0.0.1");
        c.send(whole);
        c.read_some();
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const ProcessFigures idle = measure(backend.pid());
    {
        std::vector<std::unique_ptr<Connection>> readers;
        for (int i = 0; i < clients; ++i) {
            readers.push_back(std::make_unique<Connection>(
                backend.port(), "127.0.0." + std::to_string(1 + i % 100), 4096));
            readers.back()->send(whole);
        }
        ProcessFigures peak;
        const auto start = Clock::now();
        double closed_after = -1;
        while (Clock::now() - start < std::chrono::seconds(30)) {
            const ProcessFigures now = measure(backend.pid());
            peak.rss_mib = std::max(peak.rss_mib, now.rss_mib);
            peak.database_connections =
                std::max(peak.database_connections, now.database_connections);
            peak.threads = std::max(peak.threads, now.threads);
            if (now.descriptors <= idle.descriptors + 2) {
                closed_after = std::chrono::duration<double>(Clock::now() - start).count();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        figure("unread_clients", clients, "clients");
        figure("unread_peak_rss", peak.rss_mib, "MiB");
        figure("unread_peak_database_connections", peak.database_connections, "connections");
        figure("unread_peak_threads", peak.threads, "threads");
        figure("unread_connections_closed_after", closed_after, "s");
    }
    std::this_thread::sleep_for(std::chrono::seconds(8));
    const ProcessFigures after = measure(backend.pid());
    figure("idle_rss", idle.rss_mib, "MiB");
    figure("after_unread_rss", after.rss_mib, "MiB");
    figure("after_unread_rss_ratio", after.rss_mib / idle.rss_mib, "x");
    figure("after_unread_database_connections", after.database_connections, "connections");
    figure("after_unread_threads", after.threads, "threads");
    return after.rss_mib <= 2 * idle.rss_mib && after.database_connections <= 1;
}

bool sign_up_storm(int clients, int inserts) {
    BackendOptions options;
    options.extra_args = {"--rate-limit", "1000000"};
    BackendProcess backend(options);
    std::atomic<long> ok{0}, failed{0};
    std::mutex mutex;
    std::vector<double> signup_ms, insert_ms;
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            auto timed = [&](std::vector<double>& into, auto&& call) {
                const auto t0 = Clock::now();
                auto r = call();
                const double ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                std::lock_guard<std::mutex> lock(mutex);
                into.push_back(ms);
                return r;
            };
            try {
                auto signup = timed(signup_ms, [&] {
                    return http_request(
                        "POST", backend.url() + "/auth/v1/signup", backend.anon_headers(),
                        nlohmann::json({{"email", "storm" + std::to_string(i) + "@example.fr"},
                                        {"password", "secret123"}})
                            .dump(),
                        300000);
                });
                if (signup.status != 200) {
                    ++failed;
                    return;
                }
                ++ok;
                const auto session = nlohmann::json::parse(signup.body);
                qcm::testing::TestUser u{session["user"]["id"], "", "", session["access_token"],
                                         ""};
                for (int k = 0; k < inserts; ++k) {
                    auto r = timed(insert_ms, [&] {
                        return http_request(
                            "POST", backend.url() + "/rest/v1/qcm_sessions",
                            backend.user_headers(u),
                            nlohmann::json({{"user_id", u.id},
                                            {"module", "Module 01 - Réglementation aérienne"},
                                            {"score", k},
                                            {"total", 10},
                                            {"percentage", 10.0 * k},
                                            {"time_spent", 42.0},
                                            {"mistakes", "[]"}})
                                .dump(),
                            300000);
                    });
                    ++(r.status == 201 ? ok : failed);
                }
            } catch (const std::exception&) {
                ++failed;
            }
        });
    }
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figure("storm_signups", clients, "sign-ups");
    figure("storm_inserts_per_signup", inserts, "inserts");
    figure("storm_seconds", seconds, "s");
    figure("storm_acknowledged", static_cast<double>(ok), "requests");
    figure("storm_failed", static_cast<double>(failed), "requests");
    figure("storm_signup_p50", percentile(signup_ms, 0.5), "ms");
    figure("storm_signup_p99", percentile(signup_ms, 0.99), "ms");
    figure("storm_insert_p50", percentile(insert_ms, 0.5), "ms");
    figure("storm_insert_p99", percentile(insert_ms, 0.99), "ms");
    figure("storm_insert_max", percentile(insert_ms, 1.0), "ms");
    return failed == 0 && percentile(insert_ms, 0.99) <= 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
    const int slow = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int signups = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int readers = argc > 3 ? std::atoi(argv[3]) : 600;
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    std::vector<std::string> many;
    for (int i = 1; i <= 250; ++i) many.push_back("127.0.0." + std::to_string(i));
    bool ok = slow_heads("slow_heads_one_address", slow, {"127.0.0.1"});
    ok = slow_heads("slow_heads_250_addresses", slow, many) && ok;
    ok = unread_answers(readers) && ok;
    ok = sign_up_storm(signups, 3) && ok;
    return ok ? 0 : 1;
}
