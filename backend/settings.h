#pragma once

#include <stdexcept>
#include <string>

namespace qcm::backend {

struct Settings {
    std::string data_dir;
    int port = 54321;
    std::string bank_dir;
    bool require_confirmation = false;
    int latency_ms = 0;
    bool print_env = false;
    std::string write_env;
    int rate_limit = 30;          // sign-ins and sign-ups per client address per 5 minutes
    int token_ttl = 3600;         // access token lifetime, seconds
    int mail_interval = 60;       // seconds between two mails to one address
    int threads = 1024;           // requests served at once; a quarter of them per client address
    std::string test_clock_file;  // tests only: the wall clock's shift in seconds, read from here
};

class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Command line first, then QCM_BACKEND_* environment variables, then the defaults.
Settings parse_settings(int argc, char** argv);
std::string usage();

// The bank installed with the program (<prefix>/share/qcm-orvel/bank), else the repository's
// bank/ folder, else bank/ beside the executable's folder or one of its parents.
std::string default_bank_dir(const char* argv0);

}  // namespace qcm::backend
