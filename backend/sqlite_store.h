#pragma once

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace qcm::backend {

class SqliteError : public std::runtime_error {
  public:
    SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }  // extended result code
    int primary() const { return code_ & 0xff; }

  private:
    int code_;
};

using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

// A prepared statement in use; it is reset (or finalized, when not cached) when it goes.
class Statement {
  public:
    // in_use: the cache's flag for this statement, or null when the statement is not cached.
    Statement(sqlite3_stmt* stmt, bool* in_use) : stmt_(stmt), in_use_(in_use) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;

    Statement& bind(int index, const Value& value);
    Statement& bind_all(const std::vector<Value>& values);
    bool step();   // true while there is a row
    void run();    // steps to the end
    void reset();  // ready to be bound and run again

    bool is_null(int col) const;
    std::int64_t int_at(int col) const;
    double real_at(int col) const;
    std::string_view text_at(int col) const;
    std::string string_at(int col) const { return std::string(text_at(col)); }

  private:
    sqlite3_stmt* stmt_;
    bool* in_use_;
};

class Connection {
  public:
    explicit Connection(const std::string& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Statement prepare(const std::string& sql);
    void exec(const std::string& sql);

    // Transactions on connections of one store take turns on this lock, so that a burst of
    // writers queues here instead of failing with SQLITE_BUSY.
    void set_write_lock(std::mutex* lock) { write_lock_ = lock; }
    std::mutex* write_lock() const { return write_lock_; }

  private:
    struct Cached {
        sqlite3_stmt* stmt;
        bool in_use;
    };
    sqlite3* db_ = nullptr;
    std::mutex* write_lock_ = nullptr;
    std::unordered_map<std::string, Cached> cache_;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back when left without commit().
class Transaction {
  public:
    explicit Transaction(Connection& c);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

  private:
    std::unique_lock<std::mutex> writing_;
    Connection& c_;
    bool open_ = true;
};

// A pool of connections to one database file, one per request touching it, at most
// `max_connections` at once (a request past them waits for one to come free). Connections
// unused for a while are closed again (close_idle), with their caches.
class Store {
  public:
    explicit Store(std::string path, std::size_t max_connections = default_max_connections());
    static std::size_t default_max_connections();

    class Lease {
      public:
        Lease(Store& store, std::unique_ptr<Connection> c) : store_(&store), c_(std::move(c)) {}
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Connection& operator*() { return *c_; }
        Connection* operator->() { return c_.get(); }

      private:
        Store* store_;
        std::unique_ptr<Connection> c_;
    };

    Lease connection();
    void close_idle(std::chrono::steady_clock::duration unused_for);

  private:
    struct Idle {
        std::unique_ptr<Connection> c;
        std::chrono::steady_clock::time_point since;
    };

    std::string path_;
    std::size_t max_connections_;
    std::size_t open_ = 0;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::mutex write_mutex_;
    std::vector<Idle> idle_;  // the longest unused first
};

}  // namespace qcm::backend
