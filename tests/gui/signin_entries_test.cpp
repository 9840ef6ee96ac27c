// The program's start and the login window's own entry, run as the real program, without
// backend settings: the configuration's message on standard error after the splash (or at
// once), and the log line of a missing logo. Also what an installed copy relies on: the
// French --help and --version, the shipped files under share/qcm-orvel, the user's own .env.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/backend_process.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int exit_code = -1;
    std::string out;
    std::string err;
    double seconds = 0;
};

std::string read_all(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Starts `program args` in `work` with a clean environment (no SUPABASE_* at all; HOME is
// `work`); its outputs go to out.txt and err.txt there, shown windows to windows.txt.
pid_t start(const fs::path& program, const std::vector<std::string>& args, const fs::path& work) {
    const fs::path out = work / "out.txt";
    const fs::path err = work / "err.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen(out.c_str(), "w", stdout);
        std::freopen(err.c_str(), "w", stderr);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        const std::string home = "HOME=" + work.string();
        const std::string state = "XDG_STATE_HOME=" + (work / "state").string();
        const std::string runtime = "XDG_RUNTIME_DIR=" + work.string();
        const std::string windows = "QCM_ORVEL_WINDOW_LOG=" + (work / "windows.txt").string();
        std::array<char*, 6> env{const_cast<char*>("QT_QPA_PLATFORM=offscreen"),
                                 const_cast<char*>(home.c_str()),
                                 const_cast<char*>(state.c_str()),
                                 const_cast<char*>(runtime.c_str()),
                                 const_cast<char*>(windows.c_str()),
                                 nullptr};
        ::chdir(work.c_str());
        ::execve(program.c_str(), argv.data(), env.data());
        ::_exit(127);
    }
    return pid;
}

// Waits for the end of `pid` unless `status` already holds it.
ProgramRun finish(pid_t pid, const fs::path& work, std::chrono::steady_clock::time_point started,
                  std::optional<int> status = std::nullopt) {
    if (!status) {
        int waited = 0;
        ::waitpid(pid, &waited, 0);
        status = waited;
    }
    ProgramRun result;
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.exit_code = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    result.out = read_all(work / "out.txt");
    result.err = read_all(work / "err.txt");
    return result;
}

// Runs `program args` to its end.
ProgramRun run(const fs::path& program, const std::vector<std::string>& args,
               const fs::path& work) {
    const auto started = std::chrono::steady_clock::now();
    return finish(start(program, args, work), work, started);
}

const std::string config_message =
    "Les variables d'environnement Supabase ne sont pas configurées dans .env";

// A copy of the program in a folder of its own, so that no .env of the build tree is found.
class EntryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        program = fs::path(folder.path()) / "qcm-orvel";
        fs::copy_file(QCM_ORVEL_BIN, program);
    }
    qcm::testing::TempDir folder;
    fs::path program;
};

TEST_F(EntryTest, MainShowsTheSplashThenEndsWithTheConfigurationMessage) {
    // An empty value counts as missing.
    std::ofstream(fs::path(folder.path()) / ".env") << "SUPABASE_URL=\nSUPABASE_ANON_KEY=cle\n";
    const ProgramRun result = run(program, {}, folder.path());
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find(config_message), std::string::npos) << result.err;
    // The splash ran its whole sequence first (3.6 s).
    EXPECT_GE(result.seconds, 3.5);
    // No logo beside this copy of the program: the splash says so once.
    EXPECT_NE(result.out.find("Logo non trouvé: "), std::string::npos) << result.out;
}

TEST_F(EntryTest, MainFindsTheLogoBesideTheProgram) {
    fs::create_directories(fs::path(folder.path()) / "audio" / "img");
    fs::copy_file(QCM_LOGO_PNG, fs::path(folder.path()) / "audio" / "img" / "logo-nuvolis.png");
    const ProgramRun result = run(program, {}, folder.path());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out.find("Logo non trouvé"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(config_message), std::string::npos) << result.err;
}

// An installed copy (<prefix>/bin/qcm-orvel) finds the logo under <prefix>/share/qcm-orvel.
TEST_F(EntryTest, InstalledCopyFindsTheLogoUnderShare) {
    const fs::path prefix = fs::path(folder.path()) / "usr";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share" / "qcm-orvel" / "audio" / "img");
    fs::copy_file(QCM_LOGO_PNG,
                  prefix / "share" / "qcm-orvel" / "audio" / "img" / "logo-nuvolis.png");
    fs::rename(program, prefix / "bin" / "qcm-orvel");
    const ProgramRun result = run(prefix / "bin" / "qcm-orvel", {}, folder.path());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out.find("Logo non trouvé"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(config_message), std::string::npos) << result.err;
}

// No .env beside the program: the one qcm-orvel-local writes in ~/.config/qcm-orvel is read.
TEST_F(EntryTest, LoginEntryReadsTheUsersConfigurationFolder) {
    const qcm::testing::BackendProcess backend;
    const fs::path config = fs::path(folder.path()) / ".config" / "qcm-orvel";
    fs::create_directories(config);
    std::ofstream(config / ".env")
        << "SUPABASE_URL=" << backend.url() << "\nSUPABASE_ANON_KEY=" << backend.anon_key() << "\n";
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = start(program, {"--login"}, folder.path());
    const fs::path windows = fs::path(folder.path()) / "windows.txt";
    bool shown = false;
    std::optional<int> ended;
    while (!shown && !ended &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(30)) {
        shown = read_all(windows).find("qcm::LoginScreen\tQCM ORVEL Pro - Connexion\n") !=
                std::string::npos;
        if (int status = 0; ::waitpid(pid, &status, WNOHANG) == pid) {
            ended = status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
        ::kill(pid, SIGTERM);
    }
    const ProgramRun result = finish(pid, folder.path(), started, ended);
    EXPECT_TRUE(shown) << read_all(windows) << result.err;
    EXPECT_EQ(result.err.find(config_message), std::string::npos) << result.err;
}

TEST_F(EntryTest, HelpAndVersionAreInFrench) {
    const ProgramRun help = run(program, {"--help"}, folder.path());
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind("Utilisation : qcm-orvel [OPTION]\n", 0), 0u) << help.out;
    for (const char* line :
         {"  --login       la fenêtre de connexion seule\n", "  -h, --help    affiche cette aide",
          "  --version     affiche la version et quitte\n",
          "${XDG_CONFIG_HOME:-~/.config}/qcm-orvel/.env",
          "drone-categories, image-labeling, qcm-interactive, regulatory-zones, flashcards, "
          "weather-conditions\n"}) {
        EXPECT_NE(help.out.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(run(program, {"-h"}, folder.path()).out, help.out);
    EXPECT_EQ(help.err, "");

    const ProgramRun version = run(program, {"--version"}, folder.path());
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "qcm-orvel (QCM ORVEL Pro) " QCM_VERSION
                           "\nEntraînement à l'examen théorique de télépilote de drones.\n");
    // Neither needs a display nor opens a window.
    EXPECT_FALSE(fs::exists(fs::path(folder.path()) / "windows.txt"));

    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case wrong[] = {
        {{"--nope"}, "qcm-orvel : option inconnue « --nope »\nEssayez « qcm-orvel --help ».\n"},
        {{"--game"}, "qcm-orvel : --game demande le nom d'un jeu (drone-categories, "},
    };
    for (const Case& c : wrong) {
        const ProgramRun result = run(program, c.args, folder.path());
        EXPECT_EQ(result.exit_code, 2) << c.args[0];
        EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(EntryTest, LoginEntryHasNoSplash) {
    const ProgramRun result = run(program, {"--login"}, folder.path());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find(config_message), std::string::npos) << result.err;
    EXPECT_LT(result.seconds, 3.0);
}

}  // namespace
