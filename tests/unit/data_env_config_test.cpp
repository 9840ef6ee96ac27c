#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/config.h"
#include "data/env_file.h"
#include "data/supabase_qcm_loader.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Runs a test in a given working directory and restores the previous one.
class InDir {
  public:
    explicit InDir(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
    ~InDir() { fs::current_path(previous_); }

  private:
    fs::path previous_;
};

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "<unset>";
}

// Saves and restores the two backend settings around a test.
class SupabaseEnvGuard {
  public:
    SupabaseEnvGuard() {
        for (const char* name : {"SUPABASE_URL", "SUPABASE_ANON_KEY"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    ~SupabaseEnvGuard() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }

  private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(EnvFile, ReadsTheUsualSyntaxes) {
    const qcm::testing::TempDir dir;
    auto file = dir.write(".env",
                          "\xEF\xBB\xBF# a comment\n"
                          "\n"
                          "QCM_T_PLAIN=value\n"
                          "export QCM_T_EXPORTED=exported\n"
                          "  QCM_T_SPACED  =  spaced out  \n"
                          "QCM_T_DOUBLE=\"a # not a comment\\nnext\"\n"
                          "QCM_T_SINGLE='lit\\n $x'\n"
                          "QCM_T_COMMENT=value # trailing comment\n"
                          "QCM_T_HASH=abc#def\n"
                          "QCM_T_URL=http://127.0.0.1:54321/?a=b=c\n"
                          "QCM_T_EMPTY=\n"
                          "QCM_T_ACCENT=Météo ✈️\r\n"
                          "not a line\n"
                          "QCM_T_UNCLOSED=\"open\n"
                          "1BAD=x\n");
    for (const char* name : {"QCM_T_PLAIN", "QCM_T_EXPORTED", "QCM_T_SPACED", "QCM_T_DOUBLE",
                             "QCM_T_SINGLE", "QCM_T_COMMENT", "QCM_T_HASH", "QCM_T_URL",
                             "QCM_T_EMPTY", "QCM_T_ACCENT", "QCM_T_UNCLOSED", "1BAD"}) {
        unsetenv(name);
    }
    ASSERT_TRUE(qcm::load_env_file(file));
    EXPECT_EQ(env("QCM_T_PLAIN"), "value");
    EXPECT_EQ(env("QCM_T_EXPORTED"), "exported");
    EXPECT_EQ(env("QCM_T_SPACED"), "spaced out");
    EXPECT_EQ(env("QCM_T_DOUBLE"), "a # not a comment\nnext");
    EXPECT_EQ(env("QCM_T_SINGLE"), "lit\\n $x");
    EXPECT_EQ(env("QCM_T_COMMENT"), "value");
    EXPECT_EQ(env("QCM_T_HASH"), "abc#def");
    EXPECT_EQ(env("QCM_T_URL"), "http://127.0.0.1:54321/?a=b=c");
    EXPECT_EQ(env("QCM_T_EMPTY"), "");
    EXPECT_EQ(env("QCM_T_ACCENT"), "Météo ✈️");
    EXPECT_EQ(env("QCM_T_UNCLOSED"), "<unset>");
    EXPECT_EQ(env("1BAD"), "<unset>");
}

TEST(EnvFile, NeverReplacesAVariableAlreadySet) {
    const qcm::testing::TempDir dir;
    auto file = dir.write(".env", "QCM_T_KEEP=from-file\nQCM_T_KEEP_EMPTY=from-file\n");
    setenv("QCM_T_KEEP", "from-process", 1);
    setenv("QCM_T_KEEP_EMPTY", "", 1);
    ASSERT_TRUE(qcm::load_env_file(file));
    EXPECT_EQ(env("QCM_T_KEEP"), "from-process");
    EXPECT_EQ(env("QCM_T_KEEP_EMPTY"), "");
    EXPECT_FALSE(qcm::load_env_file(dir.file("absent.env")));
}

TEST(EnvFile, DefaultSearchWalksUpFromTheWorkingDirectory) {
    const qcm::testing::TempDir dir;
    auto top = dir.write(".env", "QCM_T_FOUND=top\n");
    fs::create_directories(dir.file("a/b"));
    {
        InDir in(dir.file("a/b"));
        EXPECT_EQ(qcm::find_env_file(), top);
        EXPECT_FALSE(qcm::find_env_file("no-such-file.env"));
        unsetenv("QCM_T_FOUND");
        EXPECT_TRUE(qcm::load_default_env_file());
        EXPECT_EQ(env("QCM_T_FOUND"), "top");
    }
    auto nearer = dir.write("a/.env", "QCM_T_FOUND=nearer\n");
    InDir in(dir.file("a/b"));
    EXPECT_EQ(qcm::find_env_file(), nearer);
}

TEST(Config, ProgramDirIsTheTestProgramsFolder) {
    auto exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(qcm::program_dir(), exe.parent_path().string());
}

TEST(Config, BothKeysAreRequiredAndTheProcessWins) {
    const std::string message =
        "Les variables d'environnement Supabase ne sont pas configurées dans .env";
    struct Case {
        const char* file;
        const char* process_url;  // nullptr: unset
        bool ok;
    };
    const Case cases[] = {
        {"", nullptr, false},
        {"SUPABASE_URL=http://file\n", nullptr, false},
        {"SUPABASE_URL=\nSUPABASE_ANON_KEY=key\n", nullptr, false},
        {"SUPABASE_URL=http://file\nSUPABASE_ANON_KEY=key\n", nullptr, true},
        {"SUPABASE_URL=http://file\nSUPABASE_ANON_KEY=key\n", "http://process", true},
        {"SUPABASE_URL=http://file\nSUPABASE_ANON_KEY=key\n", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + (c.process_url ? c.process_url : "unset"));
        SupabaseEnvGuard guard;
        const qcm::testing::TempDir dir;
        if (*c.file)
            dir.write(".env", c.file);
        if (c.process_url)
            setenv("SUPABASE_URL", c.process_url, 1);
        if (!c.ok) {
            try {
                qcm::load_config_from(dir.path());
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(error.what(), message);
            }
            continue;
        }
        auto config = qcm::load_config_from(dir.path());
        EXPECT_EQ(config.supabase_url, c.process_url ? c.process_url : "http://file");
        EXPECT_EQ(config.supabase_anon_key, "key");
    }
}

// The user's own .env (where qcm-orvel-local writes) comes after the program's, and the
// process environment still wins over both.
TEST(Config, TheUsersConfigurationFolderComesLast) {
    struct Case {
        const char* program_file;  // "" : none
        const char* user_file;
        const char* process_key;  // nullptr: unset
        const char* url;
        const char* key;
    };
    const Case cases[] = {
        {"", "SUPABASE_URL=http://user\nSUPABASE_ANON_KEY=user-key\n", nullptr, "http://user",
         "user-key"},
        {"SUPABASE_URL=http://program\n", "SUPABASE_URL=http://user\nSUPABASE_ANON_KEY=user-key\n",
         nullptr, "http://program", "user-key"},
        {"SUPABASE_URL=http://program\nSUPABASE_ANON_KEY=key\n",
         "SUPABASE_URL=http://user\nSUPABASE_ANON_KEY=user-key\n", "process-key", "http://program",
         "process-key"},
    };
    const char* saved_config = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> saved =
        saved_config ? std::optional<std::string>(saved_config) : std::nullopt;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program_file) + " / " + c.user_file);
        SupabaseEnvGuard guard;
        const qcm::testing::TempDir program;
        const qcm::testing::TempDir config;
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        EXPECT_EQ(qcm::user_env_file(), config.file("qcm-orvel/.env"));
        if (*c.program_file)
            program.write(".env", c.program_file);
        config.write("qcm-orvel/.env", c.user_file);
        if (c.process_key)
            setenv("SUPABASE_ANON_KEY", c.process_key, 1);
        const auto loaded = qcm::load_config_from(program.path());
        EXPECT_EQ(loaded.supabase_url, c.url);
        EXPECT_EQ(loaded.supabase_anon_key, c.key);
    }
    // The loader's own search ends there too.
    {
        SupabaseEnvGuard guard;
        const qcm::testing::WorkingDir work;
        const qcm::testing::TempDir config;
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        config.write("qcm-orvel/.env", "SUPABASE_URL=http://user\nSUPABASE_ANON_KEY=user-key\n");
        work.write(".env", "SUPABASE_URL=http://work\n");
        EXPECT_TRUE(qcm::load_default_env_file());
        EXPECT_EQ(env("SUPABASE_URL"), "http://work");
        EXPECT_EQ(env("SUPABASE_ANON_KEY"), "user-key");
    }
    if (saved)
        setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST(Loader, ConstructorNeedsBothKeys) {
    SupabaseEnvGuard guard;
    const qcm::testing::WorkingDir dir;
    for (const char* url : {static_cast<const char*>(nullptr), "", "http://127.0.0.1:9"}) {
        if (url)
            setenv("SUPABASE_URL", url, 1);
        try {
            qcm::SupabaseQCMLoader loader;
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(),
                         "SUPABASE_URL et SUPABASE_ANON_KEY doivent être définis dans .env");
        }
    }
    // The default search supplies the missing key.
    dir.write(".env", "SUPABASE_ANON_KEY=key\n");
    EXPECT_NO_THROW(qcm::SupabaseQCMLoader());
}

}  // namespace
