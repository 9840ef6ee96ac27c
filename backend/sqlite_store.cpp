#include "backend/sqlite_store.h"

#include <algorithm>
#include <iterator>
#include <thread>

namespace qcm::backend {

namespace {

constexpr std::size_t max_cached_statements = 256;

void check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK)
        throw SqliteError(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

}  // namespace

Statement::~Statement() {
    if (!stmt_)
        return;
    if (!in_use_) {
        sqlite3_finalize(stmt_);
        return;
    }
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    *in_use_ = false;
}

Statement::Statement(Statement&& other) noexcept : stmt_(other.stmt_), in_use_(other.in_use_) {
    other.stmt_ = nullptr;
}

Statement& Statement::bind(int index, const Value& value) {
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
        rc = sqlite3_bind_null(stmt_, index);
    } else if (auto* i = std::get_if<std::int64_t>(&value)) {
        rc = sqlite3_bind_int64(stmt_, index, *i);
    } else if (auto* d = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(stmt_, index, *d);
    } else {
        const auto& s = std::get<std::string>(value);
        rc = sqlite3_bind_text64(stmt_, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    check(sqlite3_db_handle(stmt_), rc);
    return *this;
}

Statement& Statement::bind_all(const std::vector<Value>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) bind(static_cast<int>(i + 1), values[i]);
    return *this;
}

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3* db = sqlite3_db_handle(stmt_);
    throw SqliteError(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

bool Statement::is_null(int col) const {
    return sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}
std::int64_t Statement::int_at(int col) const {
    return sqlite3_column_int64(stmt_, col);
}
double Statement::real_at(int col) const {
    return sqlite3_column_double(stmt_, col);
}

std::string_view Statement::text_at(int col) const {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    if (!text)
        return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))};
}

Connection::Connection(const std::string& path) {
    int rc =
        sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError(rc, "cannot open " + path + ": " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
    // Writers of this process queue on the store's write lock; the wait here covers other
    // processes (an sqlite3 shell, a backup) and WAL recovery.
    sqlite3_busy_timeout(db_, 30000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA foreign_keys=ON");
    exec("PRAGMA synchronous=FULL");
}

Connection::~Connection() {
    for (auto& [sql, cached] : cache_) sqlite3_finalize(cached.stmt);
    sqlite3_close(db_);
}

Statement Connection::prepare(const std::string& sql) {
    auto it = cache_.find(sql);
    if (it != cache_.end() && !it->second.in_use) {
        it->second.in_use = true;
        return Statement(it->second.stmt, &it->second.in_use);
    }
    sqlite3_stmt* stmt = nullptr;
    check(db_, sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                                  SQLITE_PREPARE_PERSISTENT, &stmt, nullptr));
    // A statement already running (the same SQL nested) or a full cache: a private copy.
    if (it != cache_.end() || cache_.size() >= max_cached_statements)
        return Statement(stmt, nullptr);
    auto& cached = cache_.emplace(sql, Cached{stmt, true}).first->second;
    return Statement(stmt, &cached.in_use);
}

void Connection::exec(const std::string& sql) {
    char* error = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw SqliteError(sqlite3_extended_errcode(db_), message);
    }
}

Transaction::Transaction(Connection& c) : c_(c) {
    if (std::mutex* lock = c_.write_lock())
        writing_ = std::unique_lock<std::mutex>(*lock);
    c_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (!open_)
        return;
    try {
        c_.exec("ROLLBACK");
    } catch (const SqliteError&) {
        // The connection rolled back on its own already.
    }
}

void Transaction::commit() {
    c_.exec("COMMIT");
    open_ = false;
    if (writing_.owns_lock())
        writing_.unlock();
}

Store::Store(std::string path, std::size_t max_connections)
    : path_(std::move(path)), max_connections_(std::max<std::size_t>(1, max_connections)) {}

// Writers take turns anyway; readers gain nothing past a couple per core.
std::size_t Store::default_max_connections() {
    return std::clamp<std::size_t>(2 * std::thread::hardware_concurrency(), 8, 64);
}

Store::Lease Store::connection() {
    std::unique_lock<std::mutex> lock(mutex_);
    freed_.wait(lock, [this] { return !idle_.empty() || open_ < max_connections_; });
    if (!idle_.empty()) {
        auto c = std::move(idle_.back().c);
        idle_.pop_back();
        return Lease(*this, std::move(c));
    }
    ++open_;
    lock.unlock();
    try {
        auto c = std::make_unique<Connection>(path_);
        c->set_write_lock(&write_mutex_);
        return Lease(*this, std::move(c));
    } catch (...) {
        lock.lock();
        --open_;
        freed_.notify_one();
        throw;
    }
}

void Store::close_idle(std::chrono::steady_clock::duration unused_for) {
    std::vector<Idle> closing;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto before = std::chrono::steady_clock::now() - unused_for;
        auto end = idle_.begin();
        while (end != idle_.end() && end->since < before) ++end;
        closing.assign(std::make_move_iterator(idle_.begin()), std::make_move_iterator(end));
        idle_.erase(idle_.begin(), end);
        open_ -= closing.size();
    }
}

Store::Lease::~Lease() {
    if (!c_)
        return;
    {
        std::lock_guard<std::mutex> lock(store_->mutex_);
        store_->idle_.push_back({std::move(c_), std::chrono::steady_clock::now()});
    }
    store_->freed_.notify_one();
}

}  // namespace qcm::backend
