#pragma once

#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "backend/keys.h"
#include "backend/mailer.h"
#include "backend/rate_limiter.h"
#include "backend/settings.h"
#include "backend/sqlite_store.h"

namespace qcm::backend {

// How many argon2id hashes may run at once. Each fills 64 MiB and, past about four at once,
// more of them only share the memory bandwidth: half the cores, four at most, so that the other
// requests keep cores (and memory) of their own during a storm of sign-ups.
std::size_t password_hashes_at_once();

// Bounds how many argon2id hashes run at once without serialising them.
class HashSlots {
  public:
    explicit HashSlots(int slots) : free_(slots) {}
    void acquire();
    void release();

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int free_;
};

// /auth/v1: password accounts, sessions with rotating refresh tokens, mailed links.
class AuthApi {
  public:
    AuthApi(Store& store, const Keys& keys, const Settings& settings, Mailer& mailer);
    // The address that tokens and mailed links name, known once the port is bound.
    void set_public_url(const std::string& url) { public_url_ = url; }

    void token(const httplib::Request& req, httplib::Response& res);
    void signup(const httplib::Request& req, httplib::Response& res);
    void recover(const httplib::Request& req, httplib::Response& res);
    void get_user(const httplib::Request& req, httplib::Response& res);
    void update_user(const httplib::Request& req, httplib::Response& res);
    void logout(const httplib::Request& req, httplib::Response& res);
    void verify_link(const httplib::Request& req, httplib::Response& res);
    void verify_post(const httplib::Request& req, httplib::Response& res);

  private:
    void run(const httplib::Request& req, httplib::Response& res,
             const std::function<void()>& handler);
    void password_grant(const httplib::Request& req, httplib::Response& res);
    void refresh_grant(const httplib::Request& req, httplib::Response& res);
    void send_mail(const std::string& to, const std::string& subject, const std::string& body,
                   const std::string& kind);
    std::string hash_password(const std::string& password);
    bool check_password(const std::string& hash, const std::string& password);

    Store& store_;
    const Keys& keys_;
    const Settings& settings_;
    Mailer& mailer_;
    RateLimiter sign_limiter_;
    RateLimiter guess_limiter_;  // wrong passwords per account, whatever the source address
    RateLimiter refresh_limiter_;
    HashSlots hash_slots_;
    std::string public_url_;
    std::once_flag dummy_once_;
    std::string dummy_hash_;
};

}  // namespace qcm::backend
