#include "backend/mailer.h"

#include <ctime>
#include <filesystem>

#include "backend/keys.h"
#include "backend/log.h"
#include "backend/util.h"

namespace qcm::backend {

void Mailer::send(const std::string& to, const std::string& subject, const std::string& body,
                  const std::string& kind) {
    std::filesystem::create_directories(dir_);
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char date[64], stamp[32];
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    const std::string id = random_hex(6);
    const std::string name = std::string(stamp) + "-" + kind + "-" + id + ".eml";
    std::string mail;
    mail += "From: QCM ORVEL Pro <noreply@localhost>\r\n";
    mail += "To: <" + to + ">\r\n";
    mail += "Subject: =?UTF-8?B?" + base64_encode(subject) + "?=\r\n";
    mail += std::string("Date: ") + date + "\r\n";
    mail += "Message-ID: <" + id + "." + stamp + "@qcm-backend.localhost>\r\n";
    mail += "MIME-Version: 1.0\r\n";
    mail += "Content-Type: text/plain; charset=UTF-8\r\n";
    mail += "Content-Transfer-Encoding: 8bit\r\n\r\n";
    for (char c : body) {
        if (c == '\n')
            mail += '\r';
        mail += c;
    }
    write_file_atomic(dir_ + "/" + name, mail, 0600);
    log_line("mail: " + kind + " written to outbox/" + name);
}

}  // namespace qcm::backend
