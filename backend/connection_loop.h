#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "backend/connections.h"

namespace qcm::backend {

// One thread that waits on every connection not being served (epoll): it accepts, reads request
// heads and checks them, and hands a connection to a worker only once its head is complete, so
// that clients sending slowly, or nothing, hold no place a request needs. Answers the socket did
// not take at once go out from here too, and closing connections are drained here.
class ConnectionLoop {
  public:
    // Takes the connection when it can be served (now or in turn); false leaves it here.
    using Dispatch = std::function<bool(std::unique_ptr<ClientConnection>&)>;

    ConnectionLoop(const ConnectionLimits& limits, Dispatch dispatch);
    ~ConnectionLoop();
    ConnectionLoop(const ConnectionLoop&) = delete;
    ConnectionLoop& operator=(const ConnectionLoop&) = delete;

    // Serves the listening socket until `stopping`; calls `tick` about once a second.
    void run(int listener, const std::atomic<bool>& stopping, const std::function<void()>& tick);
    // From a worker, once a request is served: the connection's answer and what comes next.
    void give_back(std::unique_ptr<ClientConnection> c);
    // After run(): closes every connection held here, and any given back later.
    void close_all();

    std::size_t open_connections() const { return open_; }

  private:
    void accept_all();
    void refuse_past_limit();
    void log_past_limit();
    void take_returned();
    void on_event(int fd, std::uint32_t events);
    void read_head(ClientConnection& c);
    void after_bytes(ClientConnection& c);
    void send_refusal(ClientConnection& c, const Refusal& refusal);
    void next_step(ClientConnection& c);
    void drain(ClientConnection& c);
    void sweep(Clock::time_point now);
    void watch(ClientConnection& c, std::uint32_t events);
    void forget(int fd);

    const ConnectionLimits& limits_;
    Dispatch dispatch_;
    int epoll_ = -1;
    int wake_ = -1;
    int spare_ = -1;  // a descriptor given up to accept, and refuse, one connection past the limit
    int listener_ = -1;
    bool listener_paused_ = false;
    std::size_t max_open_ = 0;
    std::unordered_map<int, std::unique_ptr<ClientConnection>> held_;
    std::atomic<std::size_t> open_{0};
    std::size_t refused_past_limit_ = 0;
    Clock::time_point last_limit_log_;

    std::mutex returned_mutex_;
    std::vector<std::unique_ptr<ClientConnection>> returned_;
    bool closed_ = false;
};

}  // namespace qcm::backend
