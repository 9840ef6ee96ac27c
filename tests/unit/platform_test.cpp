#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/atomic_replace.h"
#include "platform/data_folder.h"
#include "platform/executable_path.h"
#include "platform/file_modes.h"
#include "platform/file_status.h"
#include "platform/folder_lock.h"
#include "platform/read_only_file.h"
#include "platform/user_folders.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Sets variables for one test and gives the old values back.
class EnvGuard {
  public:
    void set(const char* name, const char* value) {
        if (saved_.find(name) == saved_.end()) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(DataFolder, InstalledUnderShareOnlyWhenRunFromBinAndTheFolderExists) {
    struct Case {
        const char* program;
        const char* made;  // a folder made before the lookup, or nullptr
        const char* file;  // a plain file made instead, or nullptr
        const char* expected;
    };
    const Case cases[] = {
        {"usr/bin/qcm-orvel", "usr/share/qcm-orvel", nullptr, "usr/share/qcm-orvel"},
        {"usr/local/bin/qcm-backend", "usr/local/share/qcm-orvel", nullptr,
         "usr/local/share/qcm-orvel"},
        {"usr/bin/qcm-orvel", nullptr, nullptr, "usr/bin"},
        {"usr/bin/qcm-orvel", nullptr, "usr/share/qcm-orvel", "usr/bin"},
        {"build/app/qcm-orvel", "build/share/qcm-orvel", nullptr, "build/app"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const qcm::testing::TempDir root;
        const fs::path base(root.path());
        fs::create_directories((base / c.program).parent_path());
        if (c.made)
            fs::create_directories(base / c.made);
        if (c.file)
            root.write(c.file, "");
        EXPECT_EQ(qcm::platform::data_folder_for(base / c.program), base / c.expected);
    }
}

TEST(DataFolder, ThisTestProgramReadsItsOwnFolder) {
    const fs::path exe = qcm::platform::executable_path();
    ASSERT_TRUE(exe.is_absolute()) << exe;
    EXPECT_EQ(exe.filename(), "platform_unit_tests");
    EXPECT_TRUE(fs::is_regular_file(exe));
    EXPECT_EQ(qcm::platform::data_file("audio/img/logo.png"),
              exe.parent_path() / "audio/img/logo.png");
}

TEST(UserFolders, FollowTheXdgVariablesElseHome) {
    struct Case {
        const char* variable;
        fs::path (*folder)();
        const char* under_home;
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME", qcm::platform::user_config_dir, ".config"},
        {"XDG_DATA_HOME", qcm::platform::user_data_dir, ".local/share"},
        {"XDG_STATE_HOME", qcm::platform::user_state_dir, ".local/state"},
    };
    EnvGuard env;
    env.set("HOME", "/home/candidat");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        const fs::path by_default = fs::path("/home/candidat") / c.under_home / "qcm-orvel";
        env.set(c.variable, "/srv/xdg");
        EXPECT_EQ(c.folder(), fs::path("/srv/xdg/qcm-orvel"));
        // Relative or empty values are ignored, as the base directory rules ask.
        for (const char* ignored : {"relatif/dossier", "", static_cast<const char*>(nullptr)}) {
            env.set(c.variable, ignored);
            EXPECT_EQ(c.folder(), by_default);
        }
    }
}

// What a port of platform/ must keep: these are the promises the local files are built on.

using qcm::platform::FileKind;
using qcm::platform::Links;

mode_t current_umask() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

TEST(AtomicReplace, TheNewFileTakesTheOldOnesPlaceInOneStep) {
    const qcm::testing::TempDir dir;
    const std::string target = dir.write("progress.json", "old");
    std::error_code error;
    {
        qcm::platform::TempFile temp(target, 0640, error);
        ASSERT_FALSE(error) << error.message();
        EXPECT_EQ(temp.path().rfind(target + ".tmp-", 0), 0u);
        EXPECT_EQ(temp.path().size(), target.size() + 5 + qcm::platform::temp_name_letters);
        EXPECT_EQ(qcm::platform::file_mode(temp.path()), 0640u & ~current_umask());
        temp.write_all("new", 3, error);
        temp.set_mode(0600, error);
        temp.sync(error);
        ASSERT_FALSE(error) << error.message();
        const auto identity = temp.close(error);
        EXPECT_EQ(qcm::testing::read_file(target), "old");  // untouched until replaced
        temp.replace_target(error);
        ASSERT_FALSE(error) << error.message();
        ASSERT_TRUE(identity);
        EXPECT_EQ(qcm::platform::file_status(target, Links::follow, error).identity, *identity);
    }
    EXPECT_EQ(qcm::testing::read_file(target), "new");
    EXPECT_EQ(qcm::platform::file_mode(target), 0600u);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"progress.json"});

    // Given up: the temporary file goes, the old one stays.
    {
        qcm::platform::TempFile temp(target, 0666, error);
        temp.write_all("abandoned", 9, error);
    }
    EXPECT_EQ(qcm::testing::read_file(target), "new");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"progress.json"});

    qcm::platform::TempFile nowhere(dir.file("missing/file.json"), 0666, error);
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST(FolderLock, OneHolderAtATimeAndABoundedWait) {
    const qcm::testing::TempDir dir;
    {
        const qcm::platform::FolderLock first(dir.path(), std::chrono::milliseconds(0));
        ASSERT_TRUE(first.held());
        const auto start = std::chrono::steady_clock::now();
        const qcm::platform::FolderLock second(dir.path(), std::chrono::milliseconds(200));
        EXPECT_FALSE(second.held());
        EXPECT_TRUE(second.busy());
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    }
    const qcm::platform::FolderLock after(dir.path(), std::chrono::milliseconds(0));
    EXPECT_TRUE(after.held());
    const qcm::platform::FolderLock missing(dir.file("absent"), std::chrono::milliseconds(0));
    EXPECT_FALSE(missing.held());
    EXPECT_FALSE(missing.busy());
    EXPECT_TRUE(dir.names().empty());  // no lock file left behind
}

TEST(FileStatus, TellsWhatIsThereWithoutOpeningIt) {
    const qcm::testing::TempDir dir;
    dir.write("file", "12345");
    fs::create_directory(dir.file("folder"));
    fs::create_symlink("file", dir.file("link"));
    fs::create_symlink("absent", dir.file("dangling"));
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    struct Case {
        const char* name;
        Links links;
        FileKind kind;
    };
    const Case cases[] = {
        {"file", Links::keep, FileKind::regular},
        {"folder", Links::keep, FileKind::folder},
        {"link", Links::keep, FileKind::symbolic_link},
        {"link", Links::follow, FileKind::regular},
        {"dangling", Links::keep, FileKind::symbolic_link},
        {"dangling", Links::follow, FileKind::missing},
        {"pipe", Links::follow, FileKind::other},
        {"absent", Links::follow, FileKind::missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code error;
        EXPECT_EQ(qcm::platform::file_status(dir.file(c.name), c.links, error).kind, c.kind);
        EXPECT_FALSE(error) << error.message();
    }
    std::error_code error;
    EXPECT_EQ(qcm::platform::file_status(dir.file("link"), Links::follow, error).size, 5u);
    EXPECT_EQ(qcm::platform::link_target(dir.file("link")), "file");
    EXPECT_EQ(qcm::platform::link_target(dir.file("file")), std::nullopt);
    // Reaching through a file is an error, not a missing file.
    qcm::platform::file_status(dir.file("file/inside"), Links::follow, error);
    EXPECT_EQ(error, std::errc::not_a_directory);
}

TEST(ReadOnlyFile, APipeOpensAtOnceAndSaysWhatItIs) {
    const qcm::testing::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    std::error_code error;
    const qcm::platform::ReadOnlyFile pipe(dir.file("pipe"), error);  // no writer: must not wait
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(pipe.status(error).kind, FileKind::other);

    qcm::platform::ReadOnlyFile file(dir.write("file", "contenu"), error);
    ASSERT_TRUE(file.is_open());
    char buffer[16];
    EXPECT_EQ(file.read(buffer, sizeof buffer, error), 7u);
    EXPECT_EQ(std::string(buffer, 7), "contenu");
    EXPECT_EQ(file.read(buffer, sizeof buffer, error), 0u);
    EXPECT_FALSE(error);

    const qcm::platform::ReadOnlyFile absent(dir.file("absent"), error);
    EXPECT_FALSE(absent.is_open());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST(FileModes, PrivateFoldersAreMadeForTheirOwner) {
    const qcm::testing::TempDir dir;
    std::error_code error;
    EXPECT_TRUE(qcm::platform::make_private_folder(dir.file("a/b"), error));
    EXPECT_EQ(qcm::platform::file_mode(dir.file("a/b")), 0700u);
    // A folder that was there keeps what it allowed; asked, it is closed to others.
    fs::create_directory(dir.file("open"));
    fs::permissions(dir.file("open"), fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
    EXPECT_FALSE(qcm::platform::make_private_folder(dir.file("open"), error));
    EXPECT_EQ(qcm::platform::file_mode(dir.file("open")), 0755u);
    qcm::platform::restrict_folder_to_owner(dir.file("open"), error);
    EXPECT_FALSE(error);
    EXPECT_EQ(qcm::platform::file_mode(dir.file("open")), 0700u);
    EXPECT_EQ(qcm::platform::file_mode(dir.file("absent")), std::nullopt);
}

}  // namespace
