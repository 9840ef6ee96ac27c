#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sodium.h>
#include <sys/resource.h>

#include <cstdio>
#include <iostream>
#include <thread>

#include "backend/keys.h"
#include "backend/log.h"
#include "backend/server.h"
#include "backend/settings.h"
#include "backend/util.h"

using namespace qcm::backend;

namespace {

std::string env_lines(int port, const std::string& anon_key) {
    return "SUPABASE_URL=http://127.0.0.1:" + std::to_string(port) + "\n" +
           "SUPABASE_ANON_KEY=" + anon_key + "\n";
}

int run(const Settings& settings) {
    if (!settings.test_clock_file.empty())
        use_test_clock_file(settings.test_clock_file);
    if (settings.print_env) {
        const Keys keys = load_or_create_keys(settings.data_dir);
        std::fputs(env_lines(settings.port, keys.anon_key).c_str(), stdout);
        return 0;
    }
    // Signals go to one waiting thread, so stopping the server happens outside a handler.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    // Each open connection holds a descriptor: as many as the system lets us (past them, the
    // connection loop refuses new ones with a 503).
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    if (!settings.test_clock_file.empty()) {
        log_line("qcm-backend test clock: the wall clock is shifted by the seconds written in " +
                 settings.test_clock_file);
    }
    Backend backend(settings);
    const int port = backend.bind();
    if (!settings.write_env.empty()) {
        write_file_atomic(settings.write_env, env_lines(port, backend.keys().anon_key), 0644);
    }
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&stop_signals, &sig);
        log_line(std::string("qcm-backend stopping (") + (sig == SIGINT ? "SIGINT" : "SIGTERM") +
                 ")");
        backend.stop();
    });
    log_line("qcm-backend listening on " + backend.url() + " (data in " + settings.data_dir + ")");
    backend.serve();
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    log_line("qcm-backend stopped");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // So that a burst's memory goes back once it is over: glibc's defaults keep a heap per
    // worker thread and let each hold on to twice its largest recent answer.
    ::mallopt(M_ARENA_MAX, 8);
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (sodium_init() < 0) {
        std::fputs("qcm-backend: libsodium cannot start\n", stderr);
        return 1;
    }
    Settings settings;
    try {
        settings = parse_settings(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "qcm-backend: " << e.what() << "\n" << usage();
        return 2;
    }
    try {
        return run(settings);
    } catch (const std::exception& e) {
        std::cerr << "qcm-backend: " << e.what() << "\n";
        std::fflush(stdout);
        return 1;
    }
}
