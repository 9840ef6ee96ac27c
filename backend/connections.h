#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "backend/request_head.h"

namespace qcm::backend {

using Clock = std::chrono::steady_clock;

struct Peer {
    std::string address;
    int port = 0;
    std::string local_address;
    int local_port = 0;
};

// One client connection. The connection loop holds it while its next request head arrives and
// while its answer goes out; a worker holds it while one request is served. Closed when it goes.
struct ClientConnection {
    enum class Phase { head, flush, drain };

    ClientConnection(int socket, Peer from, const ConnectionLimits& limits)
        : fd(socket), peer(std::move(from)), head(limits) {}
    ~ClientConnection();
    ClientConnection(const ClientConnection&) = delete;
    ClientConnection& operator=(const ClientConnection&) = delete;

    // Sends what the socket takes at once and keeps the rest in `out`; false once the peer is gone.
    bool send(const char* data, std::size_t size);
    bool flush();

    int fd;
    Peer peer;
    std::string in;   // bytes received and not served yet: the next head, maybe more
    std::string out;  // answer bytes the socket has not taken yet, from out_sent on
    std::size_t out_sent = 0;
    HeadParser head;
    Clock::time_point head_started = Clock::now();
    int served = 0;
    bool keep = false;  // once `out` is sent: wait for the next request, else close

    // The loop's own.
    Phase phase = Phase::head;
    Clock::time_point deadline;
    std::size_t drained = 0;
    bool watched = false;
    std::atomic<std::size_t>* open_count = nullptr;
};

// The request a worker serves, as httplib reads it: the head the loop checked, then the body,
// framed as the head said and held to the body's limits and time. Bytes past the body stay in
// the connection for the next request. Answers go out without waiting: what the socket does not
// take at once is left to the loop.
class LimitedStream : public httplib::Stream {
  public:
    LimitedStream(ClientConnection& c, const ConnectionLimits& limits,
                  const std::atomic<bool>& stopping);

    // Whether the whole body was read (else the connection cannot be reused).
    bool body_finished() const;
    std::size_t consumed() const { return pos_; }
    int refused() const { return refused_; }
    // Sends a complete answer and ends the exchange: later reads and writes fail.
    void refuse(const Refusal& refusal);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return c_.fd; }

  private:
    bool fill();

    ClientConnection& c_;
    const std::atomic<bool>& stopping_;
    const std::size_t head_size_;
    const Clock::time_point deadline_;
    std::size_t pos_ = 0;
    std::uint64_t body_left_;
    ChunkParser chunks_;
    bool eof_ = false;
    bool broken_ = false;
    int refused_ = 0;
};

// The log line of a request refused before it reached a handler.
void log_refused(const ClientConnection& c, int status);

// The stream of the request this thread is serving, for the handlers that need it.
LimitedStream* current_stream();
void set_current_stream(LimitedStream* stream);

// Serves requests on worker threads, up to max_active at once and max_per_address for one
// client address; further requests wait, served in turn across addresses.
class ConnectionScheduler {
  public:
    using Serve = std::function<void(std::unique_ptr<ClientConnection>)>;
    ConnectionScheduler(std::size_t max_active, std::size_t max_per_address, Serve serve);
    ~ConnectionScheduler();

    // False when too many requests wait already: the connection stays with the caller.
    bool submit(std::unique_ptr<ClientConnection>& c);
    bool has_waiting() const { return waiting_count_.load() > 0; }
    // Closes the waiting connections and returns once every served one has finished.
    void shutdown();

  private:
    using Job = std::unique_ptr<ClientConnection>;
    void admit(Job job);   // with mutex_ held
    void admit_waiting();  // with mutex_ held
    void worker();

    std::size_t max_active_;
    std::size_t max_per_address_;
    Serve serve_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable finished_;
    std::deque<Job> jobs_;
    std::map<std::string, std::size_t> active_;
    std::size_t active_total_ = 0;
    std::map<std::string, std::deque<Job>> waiting_;
    std::atomic<std::size_t> waiting_count_{0};
    std::string last_turn_;
    std::size_t idle_workers_ = 0;
    std::size_t live_workers_ = 0;
    bool stopping_ = false;
};

}  // namespace qcm::backend
