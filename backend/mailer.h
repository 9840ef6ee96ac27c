#pragma once

#include <string>

namespace qcm::backend {

// Mails are not sent: each one is an .eml file in the outbox folder, announced in the log
// without its address, body or link.
class Mailer {
  public:
    explicit Mailer(std::string outbox_dir) : dir_(std::move(outbox_dir)) {}
    void send(const std::string& to, const std::string& subject, const std::string& body,
              const std::string& kind);

  private:
    std::string dir_;
};

}  // namespace qcm::backend
