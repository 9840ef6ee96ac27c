#pragma once

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "backend/auth_api.h"
#include "backend/connection_loop.h"
#include "backend/connections.h"
#include "backend/keys.h"
#include "backend/mailer.h"
#include "backend/rest_api.h"
#include "backend/settings.h"
#include "backend/sqlite_store.h"

namespace qcm::backend {

// httplib's request parsing and routing behind our own connection handling: one loop reads
// request heads (connection_loop.h) and checks their framing (request_head.h); a complete one
// is served on a worker thread, with a cap per client address. Requests that hash a password
// have workers of their own, as many as may hash at once, so that a storm of sign-ups waits
// for them without holding the places every other request needs.
class HttpServer : public httplib::Server {
  public:
    HttpServer(const ConnectionLimits& limits, std::size_t max_requests,
               std::size_t max_password_requests);
    const ConnectionLimits& limits() const { return limits_; }
    void widen_backlog();
    // Returns once shutdown() is called; calls `tick` about once a second.
    void serve(const std::function<void()>& tick);
    void shutdown();
    std::uint64_t requests() const { return requests_; }
    std::size_t open_connections() const { return loop_.open_connections(); }

  private:
    bool dispatch(std::unique_ptr<ClientConnection>& c);
    ConnectionScheduler& lane_of(const ClientConnection& c);
    void serve_request(std::unique_ptr<ClientConnection> c);
    void serve_one(ClientConnection& c);
    bool next_request_here(ClientConnection& c, const ConnectionScheduler& lane);

    ConnectionLimits limits_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> requests_{0};
    ConnectionLoop loop_;  // before the schedulers: their workers give connections back to it
    ConnectionScheduler general_;
    ConnectionScheduler passwords_;
};

// The whole backend: the database (schema made and bank seeded on construction), the keys and
// the HTTP front on 127.0.0.1.
class Backend {
  public:
    explicit Backend(Settings settings);
    int bind();    // returns the port, chosen by the system when the setting is 0
    void serve();  // returns once stop() is called
    void stop();

    const Keys& keys() const { return keys_; }
    std::string url() const;

  private:
    void install_routes();
    void housekeeping();
    bool allowed_host(const httplib::Request& req) const;

    Settings settings_;
    Keys keys_;
    Store store_;
    Mailer mailer_;
    RestApi rest_;
    AuthApi auth_;
    HttpServer server_;
    int port_ = 0;
    std::uint64_t activity_seen_ = 0;
    bool trim_due_ = false;
};

}  // namespace qcm::backend
