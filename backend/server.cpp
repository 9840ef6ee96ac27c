#include "backend/server.h"

#include <sys/socket.h>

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

constexpr std::size_t max_body = 1024 * 1024;
constexpr std::size_t max_headers = 100;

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
    return path;
}

}  // namespace

void HttpServer::widen_backlog() {
    // On Linux, listen() on a listening socket only changes its backlog.
    ::listen(svr_sock_, SOMAXCONN);
}

Backend::Backend(Settings settings)
    : settings_(std::move(settings)),
      keys_(load_or_create_keys(settings_.data_dir)),
      store_(prepare_database(settings_)),
      mailer_((std::filesystem::path(settings_.data_dir) / "outbox").string()),
      rest_(store_, keys_),
      auth_(store_, keys_, settings_, mailer_) {
    const int threads = settings_.threads;
    server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server_.set_payload_max_length(max_body);
    server_.set_read_timeout(10);
    server_.set_write_timeout(10);
    server_.set_keep_alive_max_count(10000);
    server_.set_keep_alive_timeout(5);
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
    if (!req.has_header("Host"))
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
        if (req.headers.size() > max_headers) {
            send_message(res, 431, "Request header fields too large");
            return httplib::Server::HandlerResponse::Handled;
        }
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
    server_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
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
    server_.listen_after_bind();
}
void Backend::stop() {
    server_.stop();
}

}  // namespace qcm::backend
