#include "backend/connections.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

#include "backend/log.h"
#include "backend/util.h"

namespace qcm::backend {

namespace {

constexpr auto poll_slice = std::chrono::milliseconds(20);
constexpr std::size_t read_size = 16384;
constexpr std::size_t max_waiting = 4096;

thread_local LimitedStream* this_thread_stream = nullptr;

}  // namespace

LimitedStream* current_stream() {
    return this_thread_stream;
}
void set_current_stream(LimitedStream* stream) {
    this_thread_stream = stream;
}

void log_refused(const ClientConnection& c, int status) {
    const std::string method = c.head.method().empty() ? "-" : c.head.method();
    const std::string target = c.head.target().empty() ? "-" : loggable_target(c.head.target());
    char took[32];
    std::snprintf(took, sizeof took, "%.1f",
                  std::chrono::duration<double, std::milli>(Clock::now() - c.head_started).count());
    log_line(method + " " + target + " " + std::to_string(status) + " " + took + " ms");
}

ClientConnection::~ClientConnection() {
    if (fd >= 0)
        ::close(fd);
    if (open_count)
        --*open_count;
}

bool ClientConnection::send(const char* data, std::size_t size) {
    if (out.empty()) {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            if (n <= 0)
                break;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    out.append(data, size);
    return true;
}

bool ClientConnection::flush() {
    while (out_sent < out.size()) {
        const ssize_t n =
            ::send(fd, out.data() + out_sent, out.size() - out_sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (n <= 0)
            return true;
        out_sent += static_cast<std::size_t>(n);
    }
    std::string().swap(out);  // a large answer's memory goes with it
    out_sent = 0;
    return true;
}

LimitedStream::LimitedStream(ClientConnection& c, const ConnectionLimits& limits,
                             const std::atomic<bool>& stopping)
    : c_(c),
      stopping_(stopping),
      head_size_(c.head.head_size()),
      deadline_(Clock::now() + limits.body_time),
      body_left_(c.head.length()),
      chunks_(limits) {}

bool LimitedStream::body_finished() const {
    if (refused_ || broken_ || pos_ < head_size_)
        return false;
    switch (c_.head.framing()) {
        case BodyFraming::none:
            return true;
        case BodyFraming::length:
            return body_left_ == 0;
        case BodyFraming::chunked:
            return chunks_.state() == ChunkParser::State::done;
    }
    return false;
}

bool LimitedStream::is_readable() const {
    return pos_ < c_.in.size() || !eof_;
}

bool LimitedStream::is_writable() const {
    return !refused_ && !broken_;
}

// Waits for more bytes of the body until its deadline; false when none came.
bool LimitedStream::fill() {
    while (!eof_) {
        // An answer waiting to go out ("100 Continue") may be what the client waits for.
        if (!c_.out.empty() && !c_.flush()) {
            broken_ = true;
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        if (left.count() <= 0 || stopping_)
            return false;
        pollfd p{c_.fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min(left, poll_slice).count()));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        const std::size_t old = c_.in.size();
        c_.in.resize(old + read_size);
        const ssize_t n = ::recv(c_.fd, &c_.in[old], read_size, 0);
        c_.in.resize(old + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n > 0)
            return true;
        if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            eof_ = true;
    }
    return false;
}

ssize_t LimitedStream::read(char* ptr, size_t size) {
    if (refused_ || broken_)
        return -1;
    if (size == 0)
        return 0;
    std::size_t n = 0;
    if (pos_ < head_size_) {
        n = std::min(size, head_size_ - pos_);
    } else {
        const BodyFraming framing = c_.head.framing();
        if (framing == BodyFraming::none || (framing == BodyFraming::length && body_left_ == 0) ||
            (framing == BodyFraming::chunked && chunks_.state() == ChunkParser::State::done)) {
            return 0;
        }
        if (pos_ == c_.in.size() && !fill()) {
            if (eof_ || broken_)
                return 0;
            refuse({408, message_body("Request timeout"), {}});
            return -1;
        }
        n = std::min(size, c_.in.size() - pos_);
        if (framing == BodyFraming::length) {
            n = static_cast<std::size_t>(std::min<std::uint64_t>(n, body_left_));
            body_left_ -= n;
        } else {
            n = chunks_.take(c_.in.data() + pos_, n);
            if (chunks_.state() == ChunkParser::State::refused) {
                refuse(chunks_.refusal());
                return -1;
            }
        }
    }
    std::copy_n(c_.in.data() + pos_, n, ptr);
    pos_ += n;
    return static_cast<ssize_t>(n);
}

ssize_t LimitedStream::write(const char* ptr, size_t size) {
    if (refused_ || broken_)
        return -1;
    if (!c_.send(ptr, size)) {
        broken_ = true;
        return -1;
    }
    return static_cast<ssize_t>(size);
}

void LimitedStream::refuse(const Refusal& refusal) {
    if (refused_)
        return;
    const std::string answer = refusal_answer(refusal);
    broken_ = !c_.send(answer.data(), answer.size());
    refused_ = refusal.status;
}

void LimitedStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    ip = c_.peer.address;
    port = c_.peer.port;
}

void LimitedStream::get_local_ip_and_port(std::string& ip, int& port) const {
    ip = c_.peer.local_address;
    port = c_.peer.local_port;
}

ConnectionScheduler::ConnectionScheduler(std::size_t max_active, std::size_t max_per_address,
                                         Serve serve)
    : max_active_(max_active), max_per_address_(max_per_address), serve_(std::move(serve)) {}

ConnectionScheduler::~ConnectionScheduler() {
    shutdown();
}

bool ConnectionScheduler::submit(std::unique_ptr<ClientConnection>& c) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
        c.reset();
        return true;
    }
    if (active_total_ < max_active_ && active_[c->peer.address] < max_per_address_) {
        admit(std::move(c));
        return true;
    }
    if (waiting_count_ >= max_waiting)
        return false;
    waiting_[c->peer.address].push_back(std::move(c));
    ++waiting_count_;
    return true;
}

void ConnectionScheduler::admit(Job job) {
    ++active_total_;
    ++active_[job->peer.address];
    jobs_.push_back(std::move(job));
    if (jobs_.size() > idle_workers_) {
        try {
            std::thread([this] { worker(); }).detach();
            ++live_workers_;
        } catch (const std::system_error&) {
            // No thread to be had now: the job waits for the next worker to come free.
        }
    } else {
        work_.notify_one();
    }
}

// Gives the free places to waiting requests, one address after the other.
void ConnectionScheduler::admit_waiting() {
    while (active_total_ < max_active_ && !waiting_.empty()) {
        auto it = waiting_.upper_bound(last_turn_);
        bool admitted = false;
        for (std::size_t tries = 0; tries < waiting_.size(); ++tries, ++it) {
            if (it == waiting_.end())
                it = waiting_.begin();
            if (active_[it->first] >= max_per_address_)
                continue;
            Job job = std::move(it->second.front());
            it->second.pop_front();
            --waiting_count_;
            last_turn_ = it->first;
            if (it->second.empty())
                waiting_.erase(it);
            admit(std::move(job));
            admitted = true;
            break;
        }
        if (!admitted)
            return;
    }
}

void ConnectionScheduler::worker() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        ++idle_workers_;
        work_.wait_for(lock, std::chrono::seconds(5),
                       [this] { return !jobs_.empty() || stopping_; });
        --idle_workers_;
        if (jobs_.empty()) {
            // Stopping, or idle long enough: a burst's extra threads go away again.
            --live_workers_;
            finished_.notify_all();
            return;
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        const std::string address = job->peer.address;
        lock.unlock();
        serve_(std::move(job));
        lock.lock();
        --active_total_;
        if (--active_[address] == 0)
            active_.erase(address);
        if (!stopping_)
            admit_waiting();
    }
}

void ConnectionScheduler::shutdown() {
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
    waiting_.clear();
    waiting_count_ = 0;
    active_total_ -= jobs_.size();
    jobs_.clear();
    work_.notify_all();
    finished_.wait(lock, [this] { return live_workers_ == 0; });
}

}  // namespace qcm::backend
