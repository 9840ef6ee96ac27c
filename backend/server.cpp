#include "backend/server.h"

#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "backend/bank_seed.h"
#include "backend/http_common.h"
#include "backend/log.h"
#include "backend/schema.h"
#include "backend/util.h"

namespace qcm::backend {

namespace {

thread_local std::chrono::steady_clock::time_point request_start;
thread_local bool request_started = false;

void send_message(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    res.set_content(ordered_json{{"message", message}}.dump(), json_type);
}

bool needs_api_key(const std::string& path) {
    if (path.rfind("/rest/v1/", 0) == 0)
        return true;
    return path.rfind("/auth/v1/", 0) == 0 && path != "/auth/v1/verify";
}

std::string prepare_database(const Settings& s) {
    const std::string path = (std::filesystem::path(s.data_dir) / "qcm.sqlite3").string();
    Connection c(path);
    create_schema(c);
    const std::size_t seeded = seed_questions(c, s.bank_dir);
    if (seeded)
        log_line("seeded " + std::to_string(seeded) + " questions from " + s.bank_dir);
    auto count = c.prepare("SELECT COUNT(*) FROM qcm_questions");
    if (count.step() && count.int_at(0) == 0)
        log_line("attention : le dossier de questions " + s.bank_dir +
                 " ne contient aucune question, la banque servie est vide");
    return path;
}

// Compressed bodies are refused: they would be inflated past every limit before anything
// could count them. (How the body is framed was checked with the head.)
bool check_coding(const httplib::Request& req, httplib::Response& res) {
    const std::string coding = to_lower_ascii(trim(req.get_header_value("Content-Encoding")));
    if (!coding.empty() && coding != "identity") {
        send_message(res, 415, "Compressed request bodies are not accepted");
        return false;
    }
    return true;
}

// Requests that hash a password: sign-up, password sign-in, a new password.
bool hashes_password(const std::string& method, const std::string& target) {
    const std::string path = target.substr(0, target.find('?'));
    if (method == "PUT")
        return path == "/auth/v1/user";
    if (method != "POST")
        return false;
    if (path == "/auth/v1/token")
        return target.find("grant_type=refresh_token") == std::string::npos;
    return path == "/auth/v1/signup" || path == "/auth/v1/verify";
}

}  // namespace

HttpServer::HttpServer(const ConnectionLimits& limits, std::size_t max_requests,
                       std::size_t max_password_requests)
    : limits_(limits),
      loop_(limits_, [this](std::unique_ptr<ClientConnection>& c) { return dispatch(c); }),
      general_(max_requests, std::max<std::size_t>(1, max_requests / 4),
               [this](std::unique_ptr<ClientConnection> c) { serve_request(std::move(c)); }),
      passwords_(max_password_requests, max_password_requests,
                 [this](std::unique_ptr<ClientConnection> c) { serve_request(std::move(c)); }) {}

void HttpServer::widen_backlog() {
    // On Linux, listen() on a listening socket only changes its backlog.
    ::listen(svr_sock_, SOMAXCONN);
}

void HttpServer::serve(const std::function<void()>& tick) {
    loop_.run(svr_sock_, stopping_, tick);
    general_.shutdown();
    passwords_.shutdown();
    loop_.close_all();
    const int sock = svr_sock_.exchange(INVALID_SOCKET);
    if (sock != INVALID_SOCKET)
        ::close(sock);
}

void HttpServer::shutdown() {
    stopping_ = true;
}

ConnectionScheduler& HttpServer::lane_of(const ClientConnection& c) {
    return hashes_password(c.head.method(), c.head.target()) ? passwords_ : general_;
}

bool HttpServer::dispatch(std::unique_ptr<ClientConnection>& c) {
    return lane_of(*c).submit(c);
}

void HttpServer::serve_request(std::unique_ptr<ClientConnection> c) {
    ConnectionScheduler& lane = lane_of(*c);
    do {
        serve_one(*c);
    } while (next_request_here(*c, lane));
    if (c->in.capacity() > limits_.max_head_bytes)
        c->in.shrink_to_fit();  // what a large body left behind
    loop_.give_back(std::move(c));
}

void HttpServer::serve_one(ClientConnection& c) {
    ++requests_;
    LimitedStream stream(c, limits_, stopping_);
    set_current_stream(&stream);
    bool closed = false;
    const bool last = c.served + 1 >= limits_.keep_alive_requests || stopping_;
    const bool answered = process_request(stream, last, closed, {});
    set_current_stream(nullptr);
    if (stream.refused())
        log_refused(c, stream.refused());
    c.keep = answered && !closed && !last && stream.body_finished();
    c.in.erase(0, stream.consumed());
    c.head.reset();
    c.head_started = Clock::now();
    ++c.served;
}

// Whether the kept connection's next request is whole within a moment, so that this worker
// serves it without a round through the loop; not while others wait for a worker.
bool HttpServer::next_request_here(ClientConnection& c, const ConnectionScheduler& lane) {
    if (!c.keep || !c.out.empty() || lane.has_waiting() || stopping_)
        return false;
    const auto until = Clock::now() + limits_.next_request_grace;
    while (c.head.scan(c.in) == HeadParser::State::more) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        pollfd p{c.fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[16384];
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;  // the loop sees the close (or the error) and forgets the connection
        if (c.in.empty())
            c.head_started = Clock::now();
        c.in.append(buffer, static_cast<std::size_t>(n));
    }
    return c.head.state() == HeadParser::State::done && &lane_of(c) == &lane;
}

Backend::Backend(Settings settings)
    : settings_(std::move(settings)),
      keys_(load_or_create_keys(settings_.data_dir)),
      store_(prepare_database(settings_)),
      mailer_((std::filesystem::path(settings_.data_dir) / "outbox").string()),
      rest_(store_, keys_),
      auth_(store_, keys_, settings_, mailer_),
      server_(ConnectionLimits{}, static_cast<std::size_t>(settings_.threads),
              password_hashes_at_once()) {
    server_.set_payload_max_length(server_.limits().max_body);
    // What the Keep-Alive answer header announces; the connection loop applies them.
    server_.set_keep_alive_max_count(
        static_cast<std::size_t>(server_.limits().keep_alive_requests));
    server_.set_keep_alive_timeout(server_.limits().idle_time.count() / 1000);
    server_.set_tcp_nodelay(true);
    // httplib's default adds SO_REUSEPORT, which lets a second backend share the port and
    // silently take half the requests; a port in use must be an error instead.
    server_.set_socket_options([](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    install_routes();
}

std::string Backend::url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

bool Backend::allowed_host(const httplib::Request& req) const {
    if (req.get_header_value_count("Host") == 0)
        return true;
    const std::string host = to_lower_ascii(trim(req.get_header_value("Host")));
    const std::string port = ":" + std::to_string(port_);
    for (const char* name : {"127.0.0.1", "localhost"}) {
        if (host == name || host == name + port)
            return true;
    }
    return false;
}

void Backend::install_routes() {
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        request_start = std::chrono::steady_clock::now();
        request_started = true;
        if (!check_coding(req, res))
            return httplib::Server::HandlerResponse::Handled;
        if (!allowed_host(req)) {
            send_message(res, 403,
                         "Host not allowed: this server answers 127.0.0.1 and localhost only");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (needs_api_key(req.path)) {
            const std::string key = api_key(req);
            if (key.empty()) {
                res.status = 401;
                res.set_content(
                    ordered_json{{"message", "No API key found in request"},
                                 {"hint", "No `apikey` request header or url param was found."}}
                        .dump(),
                    json_type);
                return httplib::Server::HandlerResponse::Handled;
            }
            if (!constant_time_equal(key, keys_.anon_key)) {
                res.status = 401;
                res.set_content(
                    ordered_json{
                        {"message", "Invalid API key"},
                        {"hint", "Double check your Supabase `anon` or `service_role` API key."}}
                        .dump(),
                    json_type);
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    auto rest = [this](const httplib::Request& req, httplib::Response& res) {
        rest_.handle(req, res, req.matches[1]);
    };
    const char* table = R"(/rest/v1/([^/]+))";
    server_.Get(table, rest);
    server_.Post(table, rest);
    server_.Patch(table, rest);
    server_.Put(table, rest);
    server_.Delete(table, rest);
    auto rpc = [this](const httplib::Request& req, httplib::Response& res) {
        rest_.handle_rpc(req, res, req.matches[1]);
    };
    const char* function = R"(/rest/v1/rpc/([^/]+))";
    server_.Get(function, rpc);
    server_.Post(function, rpc);
    server_.Patch(function, rpc);
    server_.Put(function, rpc);
    server_.Delete(function, rpc);

    using Handler = void (AuthApi::*)(const httplib::Request&, httplib::Response&);
    auto auth = [this](Handler h) {
        return [this, h](const httplib::Request& req, httplib::Response& res) {
            (auth_.*h)(req, res);
        };
    };
    server_.Post("/auth/v1/token", auth(&AuthApi::token));
    server_.Post("/auth/v1/signup", auth(&AuthApi::signup));
    server_.Post("/auth/v1/recover", auth(&AuthApi::recover));
    server_.Get("/auth/v1/user", auth(&AuthApi::get_user));
    server_.Put("/auth/v1/user", auth(&AuthApi::update_user));
    server_.Post("/auth/v1/logout", auth(&AuthApi::logout));
    server_.Get("/auth/v1/verify", auth(&AuthApi::verify_link));
    server_.Post("/auth/v1/verify", auth(&AuthApi::verify_post));

    server_.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            switch (res.status) {
                case 404:
                    send_message(res, 404, "no Route matched with those values");
                    break;
                case 413:
                    send_message(res, 413, "Request body too large: the limit is 1 MiB");
                    break;
                case 414:
                    send_message(res, 414, "Request URI too long");
                    break;
                case 400:
                    send_message(res, 400, "Bad request");
                    break;
                default:
                    return httplib::Server::HandlerResponse::Unhandled;
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
    server_.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
            try {
                std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                log_line(std::string("internal error: ") + e.what());
            } catch (...) {
                log_line("internal error");
            }
            send_message(res, 500, "Internal server error");
        });
    server_.set_post_routing_handler([this](const httplib::Request&, httplib::Response&) {
        if (settings_.latency_ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(settings_.latency_ms));
        }
    });
    // A compressed body announced with "Expect: 100-continue" is refused before it is sent (an
    // oversized one already was, with its head).
    server_.set_expect_100_continue_handler(
        [](const httplib::Request& req, httplib::Response& res) {
            return check_coding(req, res) ? 100 : res.status;
        });
    server_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        if (LimitedStream* stream = current_stream(); stream && stream->refused()) {
            request_started = false;
            return;  // serve_one logs what the stream refused
        }
        double ms = 0;
        if (request_started) {
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                           request_start)
                     .count();
        }
        request_started = false;
        char took[32];
        std::snprintf(took, sizeof took, "%.1f", ms);
        // A request that could not be parsed has no method or target.
        const std::string method = req.method.empty() ? "-" : req.method;
        const std::string target = req.target.empty() ? "-" : loggable_target(req.target);
        log_line(method + " " + target + " " + std::to_string(res.status) + " " + took + " ms");
    });
}

int Backend::bind() {
    if (settings_.port == 0) {
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
    } else {
        if (!server_.bind_to_port("127.0.0.1", settings_.port)) {
            throw std::runtime_error("cannot listen on 127.0.0.1:" +
                                     std::to_string(settings_.port) + " (is the port in use?)");
        }
        port_ = settings_.port;
    }
    server_.widen_backlog();
    auth_.set_public_url(url());
    return port_;
}

void Backend::serve() {
    server_.serve([this] { housekeeping(); });
}

// After a burst, what it took goes back: idle database connections close, and once requests
// and connections have been still for a second, the allocator hands its free pages back.
void Backend::housekeeping() {
    store_.close_idle(std::chrono::seconds(5));
    const std::uint64_t activity = server_.requests() + server_.open_connections();
    if (activity != activity_seen_) {
        activity_seen_ = activity;
        trim_due_ = true;
    } else if (trim_due_) {
        ::malloc_trim(0);
        trim_due_ = false;
    }
}
void Backend::stop() {
    server_.shutdown();
}

}  // namespace qcm::backend
