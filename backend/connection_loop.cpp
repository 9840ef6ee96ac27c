#include "backend/connection_loop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "backend/log.h"

namespace qcm::backend {

namespace {

constexpr int max_events = 256;
constexpr int accepts_per_wake = 256;
// Descriptors kept for what is not a client: database files, the log, mails.
constexpr std::size_t descriptor_headroom = 256;
constexpr auto sweep_every = std::chrono::milliseconds(100);
constexpr auto tick_every = std::chrono::seconds(1);

std::string address_text(const sockaddr_storage& address, int* port) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        *port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        *port = ntohs(v6->sin6_port);
    }
    return text;
}

std::size_t connection_limit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY)
        return 65536;
    const auto limit = static_cast<std::size_t>(files.rlim_cur);
    return limit > 2 * descriptor_headroom ? limit - descriptor_headroom : limit / 2;
}

const Refusal& too_many_connections() {
    static const Refusal refusal{
        503, message_body("Too many connections: try again shortly"), {{"Retry-After", "1"}}};
    return refusal;
}

}  // namespace

ConnectionLoop::ConnectionLoop(const ConnectionLimits& limits, Dispatch dispatch)
    : limits_(limits),
      dispatch_(std::move(dispatch)),
      epoll_(::epoll_create1(EPOLL_CLOEXEC)),
      wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      spare_(::open("/dev/null", O_RDONLY | O_CLOEXEC)),
      max_open_(connection_limit()) {
    if (epoll_ < 0 || wake_ < 0)
        throw std::runtime_error("cannot set up the connection loop (epoll)");
}

ConnectionLoop::~ConnectionLoop() {
    close_all();
    for (int fd : {epoll_, wake_, spare_}) {
        if (fd >= 0)
            ::close(fd);
    }
}

void ConnectionLoop::run(int listener, const std::atomic<bool>& stopping,
                         const std::function<void()>& tick) {
    listener_ = listener;
    ::fcntl(listener, F_SETFL, ::fcntl(listener, F_GETFL) | O_NONBLOCK);
    for (int fd : {listener, wake_}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
    }
    epoll_event events[max_events];
    auto last_sweep = Clock::now(), last_tick = last_sweep;
    while (!stopping) {
        const int n = ::epoll_wait(epoll_, events, max_events, 50);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == listener) {
                accept_all();
            } else if (fd == wake_) {
                take_returned();
            } else {
                on_event(fd, events[i].events);
            }
        }
        const auto now = Clock::now();
        if (now - last_sweep >= sweep_every) {
            sweep(now);
            last_sweep = now;
        }
        if (now - last_tick >= tick_every) {
            tick();
            last_tick = now;
        }
    }
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, listener, nullptr);
}

void ConnectionLoop::give_back(std::unique_ptr<ClientConnection> c) {
    {
        std::lock_guard<std::mutex> lock(returned_mutex_);
        if (closed_)
            return;
        returned_.push_back(std::move(c));
    }
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
}

void ConnectionLoop::close_all() {
    std::vector<std::unique_ptr<ClientConnection>> returned;
    {
        std::lock_guard<std::mutex> lock(returned_mutex_);
        closed_ = true;
        returned.swap(returned_);
    }
    held_.clear();
}

void ConnectionLoop::accept_all() {
    for (int k = 0; k < accepts_per_wake; ++k) {
        sockaddr_storage remote{};
        socklen_t length = sizeof remote;
        const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&remote), &length,
                                 SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE)
                refuse_past_limit();
            return;
        }
        Peer peer;
        peer.address = address_text(remote, &peer.port);
        sockaddr_storage local{};
        length = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
        peer.local_address = address_text(local, &peer.local_port);
        auto c = std::make_unique<ClientConnection>(fd, std::move(peer), limits_);
        c->open_count = &open_;
        if (++open_ > max_open_) {
            const std::string answer = refusal_answer(too_many_connections());
            c->send(answer.data(), answer.size());
            log_past_limit();
            continue;
        }
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        c->head_started = Clock::now();
        c->deadline = c->head_started + limits_.head_time;
        watch(*c, EPOLLIN);
        held_[fd] = std::move(c);
    }
}

// Out of descriptors: the spare one makes room to take the connection and tell it so, rather
// than leave it in the queue, where it would keep waking this loop up.
void ConnectionLoop::refuse_past_limit() {
    if (spare_ >= 0) {
        ::close(spare_);
        spare_ = -1;
    }
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
        const std::string answer = refusal_answer(too_many_connections());
        (void)!::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(fd);
    }
    spare_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    log_past_limit();
    if (spare_ < 0 && !listener_paused_) {
        // Not even that: stop listening for a moment instead of spinning.
        epoll_event ev{};
        ev.data.fd = listener_;
        ::epoll_ctl(epoll_, EPOLL_CTL_MOD, listener_, &ev);
        listener_paused_ = true;
    }
}

void ConnectionLoop::log_past_limit() {
    const auto now = Clock::now();
    ++refused_past_limit_;
    if (now - last_limit_log_ < std::chrono::seconds(1))
        return;
    last_limit_log_ = now;
    log_line("too many open connections: " + std::to_string(refused_past_limit_) +
             " refused (503) since the last line; at most " + std::to_string(max_open_) +
             " or what the descriptor limit allows");
    refused_past_limit_ = 0;
}

void ConnectionLoop::take_returned() {
    std::uint64_t count = 0;
    (void)!::read(wake_, &count, sizeof count);
    std::vector<std::unique_ptr<ClientConnection>> back;
    {
        std::lock_guard<std::mutex> lock(returned_mutex_);
        back.swap(returned_);
    }
    for (auto& c : back) {
        ClientConnection& ref = *c;
        held_[ref.fd] = std::move(c);
        next_step(ref);
    }
}

void ConnectionLoop::on_event(int fd, std::uint32_t events) {
    const auto it = held_.find(fd);
    if (it == held_.end())
        return;
    ClientConnection& c = *it->second;
    switch (c.phase) {
        case ClientConnection::Phase::head:
            read_head(c);
            break;
        case ClientConnection::Phase::flush:
            if ((events & EPOLLERR) || !c.flush()) {
                forget(fd);
            } else if (c.out.empty()) {
                next_step(c);
            }
            break;
        case ClientConnection::Phase::drain:
            drain(c);
            break;
    }
}

void ConnectionLoop::read_head(ClientConnection& c) {
    char buffer[16384];
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (n <= 0) {
        forget(c.fd);  // gone before its request was whole: nobody to answer
        return;
    }
    if (c.in.empty() && c.served > 0) {
        // A kept connection's next request begins: from now on, the head's own time.
        c.head_started = Clock::now();
        c.deadline = c.head_started + limits_.head_time;
    }
    c.in.append(buffer, static_cast<std::size_t>(n));
    after_bytes(c);
}

void ConnectionLoop::after_bytes(ClientConnection& c) {
    switch (c.head.scan(c.in)) {
        case HeadParser::State::more:
            return;
        case HeadParser::State::refused:
            log_refused(c, c.head.refusal().status);
            send_refusal(c, c.head.refusal());
            return;
        case HeadParser::State::done:
            break;
    }
    const int fd = c.fd;
    auto it = held_.find(fd);
    std::unique_ptr<ClientConnection> conn = std::move(it->second);
    held_.erase(it);
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    conn->watched = false;
    if (dispatch_(conn))
        return;
    // Every place is taken and the queue is full.
    ClientConnection& back = *conn;
    held_[fd] = std::move(conn);
    log_refused(back, too_many_connections().status);
    send_refusal(back, too_many_connections());
}

void ConnectionLoop::send_refusal(ClientConnection& c, const Refusal& refusal) {
    const std::string answer = refusal_answer(refusal);
    c.keep = false;
    if (!c.send(answer.data(), answer.size())) {
        forget(c.fd);
        return;
    }
    next_step(c);
}

// After an answer (or part of it) was written: send the rest, wait for the next request, or
// close. A close first drains what the client still sends, briefly, so that the answer is not
// lost to a reset.
void ConnectionLoop::next_step(ClientConnection& c) {
    const auto now = Clock::now();
    if (!c.out.empty()) {
        c.phase = ClientConnection::Phase::flush;
        c.deadline = now + limits_.write_time;
        watch(c, EPOLLOUT);
        return;
    }
    if (!c.keep) {
        ::shutdown(c.fd, SHUT_WR);
        c.phase = ClientConnection::Phase::drain;
        c.deadline = now + limits_.drain_time;
        c.drained = 0;
        watch(c, EPOLLIN);
        return;
    }
    c.phase = ClientConnection::Phase::head;
    c.head_started = now;
    c.deadline = now + (c.in.empty() ? limits_.idle_time : limits_.head_time);
    watch(c, EPOLLIN);
    if (!c.in.empty())
        after_bytes(c);  // a pipelined request, read with the last one
}

void ConnectionLoop::drain(ClientConnection& c) {
    char sink[16384];
    const ssize_t n = ::recv(c.fd, sink, sizeof sink, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    c.drained += static_cast<std::size_t>(std::max<ssize_t>(n, 0));
    if (n <= 0 || c.drained > 4 * limits_.max_body)
        forget(c.fd);
}

void ConnectionLoop::sweep(Clock::time_point now) {
    if (listener_paused_) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = listener_;
        ::epoll_ctl(epoll_, EPOLL_CTL_MOD, listener_, &ev);
        listener_paused_ = false;
    }
    std::vector<int> expired;
    for (const auto& [fd, c] : held_) {
        if (c->deadline <= now)
            expired.push_back(fd);
    }
    for (int fd : expired) {
        ClientConnection& c = *held_.at(fd);
        if (c.phase == ClientConnection::Phase::head && !c.in.empty()) {
            const Refusal timeout{408, message_body("Request timeout"), {}};
            log_refused(c, timeout.status);
            send_refusal(c, timeout);
        } else {
            forget(fd);  // silent, not reading its answer, or done
        }
    }
}

void ConnectionLoop::watch(ClientConnection& c, std::uint32_t events) {
    epoll_event ev{};
    ev.events = events;
    ev.data.fd = c.fd;
    ::epoll_ctl(epoll_, c.watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c.fd, &ev);
    c.watched = true;
}

void ConnectionLoop::forget(int fd) {
    held_.erase(fd);  // closing the descriptor takes it out of the epoll set too
}

}  // namespace qcm::backend
