// The messages the sign-in windows choose from backend errors, and the remembered e-mail.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/log.h"
#include "signin/remembered_email.h"
#include "signin/signin_messages.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct MessageCase {
    const char* error;
    const char* message;
    bool server_words = true;  // the server's own words, or a text of ours
};

TEST(LoginErrorMessage, FirstMatchingRowCaseSensitive) {
    const MessageCase cases[] = {
        {"Invalid login credentials", "Email ou mot de passe incorrect"},
        {"AuthApiError: invalid_grant", "Email ou mot de passe incorrect"},
        {"Email not confirmed", "Veuillez confirmer votre email"},
        {"Too many requests: Request rate limit reached",
         "Trop de tentatives. Réessayez dans quelques minutes"},
        // Both rows match: the first wins.
        {"Email not confirmed (Invalid login credentials)", "Email ou mot de passe incorrect"},
        // The words in lower case only are not the table's: the generic message, in French.
        {"invalid login credentials", "Erreur: Identifiants de connexion invalides"},
        {"email not confirmed",
         "Erreur: Adresse email non confirmée. Ouvrez le lien reçu par email"},
        {"Invalid API key",
         "Erreur: Clé d'accès au serveur refusée. Vérifiez SUPABASE_ANON_KEY dans le fichier .env"},
        // A transport failure: our sentence, without curl's words.
        {"Impossible de joindre le serveur 127.0.0.1:9 : connexion refusée ou hôte injoignable "
         "(curl : Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server)",
         "Erreur: Impossible de joindre le serveur 127.0.0.1:9 : connexion refusée ou hôte "
         "injoignable",
         false},
        {"", "Erreur: ", false},
    };
    for (const MessageCase& c : cases) {
        const qcm::BackendError error(c.error, 400, "", c.server_words);
        EXPECT_EQ(qcm::login_error_message(error), c.message) << c.error;
    }
}

TEST(RegistrationErrorMessage, FirstMatchingRowIgnoringCase) {
    const MessageCase cases[] = {
        {"User already registered", "Cet email est déjà utilisé"},
        {"USER ALREADY Registered", "Cet email est déjà utilisé"},
        {"Invalid Email", "Email invalide"},
        {"already registered, invalid email", "Cet email est déjà utilisé"},
        {"Unable to validate email address: invalid format", "Email invalide"},
        // Any other failure reads "Erreur: " and its French sentence.
        {"Password cannot be longer than 72 characters",
         "Erreur: Le mot de passe ne peut pas dépasser 72\u00a0caractères"},
        {"Too many requests: Request rate limit reached",
         "Erreur: Trop de tentatives. Réessayez dans quelques minutes"},
        {"Something new", "Erreur: Le serveur a refusé la demande (HTTP 400)"},
        {"Le serveur 127.0.0.1:9 n'a pas répondu : délai de 10 s dépassé",
         "Erreur: Le serveur 127.0.0.1:9 n'a pas répondu : délai de 10 s dépassé", false},
    };
    for (const MessageCase& c : cases) {
        const qcm::BackendError error(c.error, 400, "", c.server_words);
        EXPECT_EQ(qcm::registration_error_message(error), c.message) << c.error;
    }
}

TEST(RegistrationErrorMessage, AUserWithoutIdentitiesIsAnExistingAccount) {
    const auto user = [](qcm::Json raw) { return qcm::AuthUser{"u1", "a@b.fr", std::move(raw)}; };
    EXPECT_TRUE(qcm::is_existing_account(user({{"id", "u1"}, {"identities", qcm::Json::array()}})));
    EXPECT_FALSE(qcm::is_existing_account(
        user({{"id", "u1"}, {"identities", qcm::Json::array({{{"provider", "email"}}})}})));
    // An answer that says nothing of identities is a new account, as before.
    EXPECT_FALSE(qcm::is_existing_account(user({{"id", "u1"}})));
    EXPECT_FALSE(qcm::is_existing_account(user({{"id", "u1"}, {"identities", nullptr}})));
}

class RememberedEmailTest : public ::testing::Test {
  protected:
    const qcm::testing::TempDir dir_{"qcm-remember"};
    const fs::path root_ = dir_.path();
};

TEST_F(RememberedEmailTest, KeepsTheAddressOwnerOnlyAndForgetsIt) {
    const qcm::RememberedEmail store((root_ / "state" / "qcm-orvel").string());
    EXPECT_FALSE(store.load());
    store.save("camille@exemple.fr");
    EXPECT_EQ(store.load().value_or(""), "camille@exemple.fr");
    struct stat info {};
    ASSERT_EQ(::stat(store.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Replaced whole, owner-only whatever the old file was, with no temporary file beside it.
    ::chmod(store.path().c_str(), 0644);
    store.save("dominique@exemple.fr");
    ASSERT_EQ(::stat(store.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(store.load().value_or(""), "dominique@exemple.fr");
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "state" / "qcm-orvel"),
                            fs::directory_iterator()),
              1);
    store.forget();
    EXPECT_FALSE(store.load());
    store.forget();  // nothing to forget is fine
}

TEST_F(RememberedEmailTest, DamagedFileRemembersNothing) {
    const qcm::RememberedEmail store(root_.string());
    for (const char* content : {"", "{", "[]", "{\"email\": 3}", "{\"email\": \"\"}"}) {
        std::ofstream(store.path()) << content;
        EXPECT_FALSE(store.load()) << content;
    }
}

TEST_F(RememberedEmailTest, UnwritableFolderIsAFrenchError) {
    std::ofstream(root_ / "file") << "x";
    const qcm::RememberedEmail store((root_ / "file" / "below").string());
    try {
        store.save("a@b.fr");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("Impossible"), std::string::npos) << error.what();
    }
}

// What a user, a disk or another program can leave in the file's place: reported, left alone,
// never a hang nor a crash at start.
TEST_F(RememberedEmailTest, WhatIsNotTheFileItWroteIsLeftAlone) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"folder", [](const std::string& p) { fs::create_directory(p); },
         "ce n'est pas un fichier ordinaire"},
        {"pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "ce n'est pas un fichier ordinaire"},
        {"500 MB file",
         [](const std::string& p) {
             std::ofstream(p) << "{}";
             fs::resize_file(p, std::uintmax_t{500} << 20);  // sparse: costs no disk
         },
         "fichier trop grand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(root_);
        const qcm::RememberedEmail store(root_.string());
        c.make(store.path());
        const fs::file_status before = fs::symlink_status(store.path());

        qcm::LogCapture log;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(store.load());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(c.reason), std::string::npos) << log.lines()[0];
        EXPECT_THROW(store.save("camille@exemple.fr"), std::runtime_error);
        EXPECT_THROW(store.forget(), std::runtime_error);
        EXPECT_EQ(fs::symlink_status(store.path()).type(), before.type());
        EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
        fs::remove_all(root_);
    }
}

TEST_F(RememberedEmailTest, ASymbolicLinkIsWrittenThrough) {
    fs::create_directories(root_ / "etat");
    fs::create_directories(root_ / "ailleurs");
    const qcm::RememberedEmail store((root_ / "etat").string());
    fs::create_symlink("../ailleurs/adresse.json", store.path());  // dangling at first
    store.save("camille@exemple.fr");
    EXPECT_TRUE(fs::is_symlink(store.path()));
    EXPECT_EQ(store.load().value_or(""), "camille@exemple.fr");
    EXPECT_TRUE(fs::is_regular_file(root_ / "ailleurs" / "adresse.json"));
    store.forget();
    EXPECT_FALSE(store.load());
    EXPECT_TRUE(fs::is_symlink(store.path()));
    EXPECT_FALSE(fs::exists(root_ / "ailleurs" / "adresse.json"));
}

TEST_F(RememberedEmailTest, LeftoversOfKilledSavesAreRemoved) {
    fs::create_directories(root_);
    const qcm::RememberedEmail store(root_.string());
    store.save("camille@exemple.fr");
    // An earlier version named its temporary file after the process id.
    for (const char* name : {"login.json.tmp-12345", "login.json.tmp-Ab3xYz",
                             "login.json.tmp-notes", "autre.json.tmp-Ab3xYz"})
        std::ofstream(root_ / name) << "{";
    EXPECT_EQ(store.load().value_or(""), "camille@exemple.fr");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"autre.json.tmp-Ab3xYz", "login.json",
                                               "login.json.tmp-notes"}));
}

TEST(DefaultStateDir, FollowsXdgStateHomeElseHome) {
    const char* saved_state = std::getenv("XDG_STATE_HOME");
    const std::string saved = saved_state != nullptr ? saved_state : "";
    setenv("HOME", "/home/candidat", 1);
    setenv("XDG_STATE_HOME", "/tmp/etat", 1);
    EXPECT_EQ(qcm::default_state_dir(), "/tmp/etat/qcm-orvel");
    // A relative value is ignored, as the base directory rules ask.
    setenv("XDG_STATE_HOME", "relatif", 1);
    EXPECT_EQ(qcm::default_state_dir(), "/home/candidat/.local/state/qcm-orvel");
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(qcm::default_state_dir(), "/home/candidat/.local/state/qcm-orvel");
    if (saved_state != nullptr) {
        setenv("XDG_STATE_HOME", saved.c_str(), 1);
    }
}

}  // namespace
