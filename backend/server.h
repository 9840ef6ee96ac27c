#pragma once

#include <httplib.h>

#include <memory>
#include <string>

#include "backend/auth_api.h"
#include "backend/keys.h"
#include "backend/mailer.h"
#include "backend/rest_api.h"
#include "backend/settings.h"
#include "backend/sqlite_store.h"

namespace qcm::backend {

// The whole backend: the database (schema made and bank seeded on construction), the keys and
// the HTTP front on 127.0.0.1.
// httplib's server with a deeper accept queue than its built-in 5, so that a burst of new
// connections (a client opening one per category) waits for no SYN retry.
class HttpServer : public httplib::Server {
  public:
    void widen_backlog();
};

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
    bool allowed_host(const httplib::Request& req) const;

    Settings settings_;
    Keys keys_;
    Store store_;
    Mailer mailer_;
    RestApi rest_;
    AuthApi auth_;
    HttpServer server_;
    int port_ = 0;
};

}  // namespace qcm::backend
