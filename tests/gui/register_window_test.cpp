// The registration window over a real qcm-backend: its checks in order, the backend's
// refusals, the success and its timings, and its geometry.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "data/curl_backend_client.h"
#include "data/log.h"
#include "gui_support.h"
#include "qt_environment.h"
#include "signin/loading_popup.h"
#include "signin/register_window.h"
#include "signin/signin_messages.h"
#include "signin_support.h"
#include "support/backend_process.h"
#include "support/http.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace {

using namespace std::chrono_literals;
using qcm::RegisterWindow;
using qcm::testing::BackendProcess;
using qcm::testing::find_widget;
using qcm::testing::ManualTime;
using qcm::testing::u8;
namespace fs = std::filesystem;

BackendProcess& backend() {
    static BackendProcess process;
    return process;
}

std::string unique_email(const char* tag) {
    static int counter = 0;
    return std::string(tag) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) +
           "@exemple.fr";
}

class RegisterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        client = std::make_shared<qcm::CurlBackendClient>(backend().url(), backend().anon_key());
        qcm::RegisterWindowOptions options;
        options.scheduler = &scheduler;
        window = new RegisterWindow(client, options);
    }
    void TearDown() override {
        delete window.data();
        qcm::testing::settle();
    }
    void fill(const std::string& name, const std::string& email, const QString& password,
              const QString& confirm) {
        name_entry()->setText(QString::fromStdString(name));
        email_entry()->setText(QString::fromStdString(email));
        password_entry()->setText(password);
        confirm_entry()->setText(confirm);
    }
    QLineEdit* entry(const char* name) const { return find_widget<QLineEdit>(window, u8(name)); }
    QLineEdit* name_entry() const { return entry("name_entry"); }
    QLineEdit* email_entry() const { return entry("email_entry"); }
    QLineEdit* password_entry() const { return entry("password_entry"); }
    QLineEdit* confirm_entry() const { return entry("confirm_entry"); }
    QPushButton* register_button() const {
        return find_widget<QPushButton>(window, u8("register_button"));
    }
    QLabel* status_label() const { return find_widget<QLabel>(window, u8("status_label")); }
    void click() { QTest::mouseClick(register_button(), Qt::LeftButton); }
    QString status() const { return status_label()->text(); }
    qcm::ui::ColorPair status_colour() const { return qcm::ui::look_of(status_label())->text; }

    ManualTime scheduler;
    std::shared_ptr<qcm::BackendClient> client;
    QPointer<RegisterWindow> window;
};

std::size_t sign_up_requests() {
    const std::string log = backend().log();
    std::size_t count = 0;
    for (auto at = log.find("/auth/v1/signup"); at != std::string::npos;
         at = log.find("/auth/v1/signup", at + 1)) {
        ++count;
    }
    return count;
}

TEST_F(RegisterTest, ChecksInOrderBeforeAnyCall) {
    const std::size_t before = sign_up_requests();
    struct Case {
        const char* name;
        const char* password;
        const char* confirm;
        const char* message;
    };
    const Case cases[] = {
        {"", "secret1", "secret1", "⚠ Veuillez remplir tous les champs"},
        {"   ", "secret1", "secret1", "⚠ Veuillez remplir tous les champs"},
        {"Camille", "", "", "⚠ Veuillez remplir tous les champs"},
        {"Camille", "secret1", "", "⚠ Veuillez remplir tous les champs"},
        // Equality is tested before the length.
        {"Camille", "abcde", "abcdf", "⚠ Les mots de passe ne correspondent pas"},
        {"Camille", "abcde", "abcde", "⚠ Le mot de passe doit contenir au moins 6 caractères"},
        // Characters, not bytes: five accented letters are five.
        {"Camille", "ééééé", "ééééé", "⚠ Le mot de passe doit contenir au moins 6 caractères"},
        {"Camille", "secret1 ", "secret1", "⚠ Les mots de passe ne correspondent pas"},
    };
    for (const Case& c : cases) {
        fill(c.name, "camille@exemple.fr", u8(c.password), u8(c.confirm));
        click();
        EXPECT_EQ(status(), u8(c.message)) << c.name << "/" << c.password;
        EXPECT_EQ(status_colour(), qcm::ui::ColorPair("#e74c3c"));
        EXPECT_TRUE(register_button()->isEnabled());
        EXPECT_EQ(window->loading_popup(), nullptr);
    }
    EXPECT_EQ(sign_up_requests(), before);
}

TEST_F(RegisterTest, SuccessShowsTheTextsThenClosesAfter2000And1000Ms) {
    const std::string email = unique_email("new");
    fill("  Camille Martin ", " " + email + " ", QStringLiteral("      "),
         QStringLiteral("      "));
    click();
    QPointer<qcm::LoadingPopup> popup = window->loading_popup();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->message(), u8("✓ Compte créé avec succès !"));
    EXPECT_EQ(status(),
              u8("✓ Compte créé avec succès !\nVérifiez votre email pour confirmer votre compte."));
    EXPECT_EQ(status_colour(), qcm::ui::ColorPair("#27ae60"));
    EXPECT_FALSE(register_button()->isEnabled());
    EXPECT_EQ(register_button()->text(), QStringLiteral("Inscription en cours..."));
    // The status line is scrolled into view.
    const QRect shown = status_label()->visibleRegion().boundingRect();
    EXPECT_EQ(shown.height(), status_label()->height());

    scheduler.advance(1999ms);
    qcm::testing::settle();
    EXPECT_TRUE(popup);
    scheduler.advance(1ms);
    qcm::testing::settle();
    EXPECT_FALSE(popup);
    ASSERT_TRUE(window);
    EXPECT_FALSE(register_button()->isEnabled());
    scheduler.advance(999ms);
    qcm::testing::settle();
    EXPECT_TRUE(window);
    scheduler.advance(1ms);
    qcm::testing::settle();
    EXPECT_FALSE(window);

    // The account exists with the name as typed minus its blanks, and the blank password.
    const qcm::AuthResult signed_in = qcm::CurlBackendClient(backend().url(), backend().anon_key())
                                          .sign_in_with_password(email, "      ");
    ASSERT_TRUE(signed_in.user);
    EXPECT_EQ(signed_in.user->raw["user_metadata"]["full_name"], "Camille Martin");
}

TEST_F(RegisterTest, BackendRefusalsGiveTheirMessageAndRestoreTheButton) {
    const auto existing = backend().create_user(unique_email("taken"));
    struct Case {
        std::string email;
        QString expected;
    };
    const Case cases[] = {
        {existing.email, u8("✗ Cet email est déjà utilisé")},
        // The backend's own words for a malformed address.
        {"pas-une-adresse", u8("✗ Email invalide")},
    };
    for (const Case& c : cases) {
        fill("Camille", c.email, QStringLiteral("secret123"), QStringLiteral("secret123"));
        click();
        EXPECT_EQ(status(), c.expected) << c.email;
        EXPECT_EQ(status_colour(), qcm::ui::ColorPair("#e74c3c"));
        EXPECT_TRUE(register_button()->isEnabled());
        EXPECT_EQ(register_button()->text(), QStringLiteral("S'inscrire"));
        EXPECT_EQ(email_entry()->text().toStdString(), c.email);
        qcm::testing::settle();
        EXPECT_EQ(window->loading_popup(), nullptr);
    }
}

// With e-mail confirmation on, a hosted project answers a sign-up of a confirmed address with a
// look-alike user without identities: no account is made and no mail sent, so the window says
// the address is taken.
TEST_F(RegisterTest, ConfirmedAddressSigningUpAgainIsAlreadyUsed) {
    qcm::testing::BackendOptions confirm_options;
    confirm_options.require_confirmation = true;
    BackendProcess confirming(confirm_options);
    const fs::path outbox = fs::path(confirming.data_dir()) / "outbox";
    const auto mails = [&] {
        std::vector<std::string> texts;
        if (fs::exists(outbox)) {
            for (const auto& entry : fs::directory_iterator(outbox)) {
                std::ifstream in(entry.path());
                texts.emplace_back(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
            }
        }
        return texts;
    };
    const auto open_window = [&] {
        delete window.data();
        qcm::RegisterWindowOptions options;
        options.scheduler = &scheduler;
        window = new RegisterWindow(
            std::make_shared<qcm::CurlBackendClient>(confirming.url(), confirming.anon_key()),
            options);
    };
    const std::string email = unique_email("confirmed");
    open_window();
    fill("Camille Martin", email, QStringLiteral("secret123"), QStringLiteral("secret123"));
    click();
    ASSERT_EQ(status(),
              u8("✓ Compte créé avec succès !\nVérifiez votre email pour confirmer votre compte."));
    ASSERT_EQ(mails().size(), 1u);
    const std::string mail = mails()[0];
    const auto start = mail.find(confirming.url() + "/auth/v1/verify?");
    ASSERT_NE(start, std::string::npos) << mail;
    const std::string link = mail.substr(start, mail.find_first_of(" \r\n", start) - start);
    ASSERT_EQ(qcm::testing::http_request("GET", link).status, 200);

    open_window();
    fill("Camille Martin", email, QStringLiteral("autre-secret"), QStringLiteral("autre-secret"));
    qcm::LogCapture log;
    click();
    EXPECT_EQ(status(), u8("✗ Cet email est déjà utilisé"));
    EXPECT_EQ(status_colour(), qcm::ui::ColorPair("#e74c3c"));
    EXPECT_TRUE(register_button()->isEnabled());
    EXPECT_EQ(register_button()->text(), QStringLiteral("S'inscrire"));
    qcm::testing::settle();
    EXPECT_EQ(window->loading_popup(), nullptr);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(mails().size(), 1u);
    // The account keeps its own password.
    EXPECT_TRUE(qcm::CurlBackendClient(confirming.url(), confirming.anon_key())
                    .sign_in_with_password(email, "secret123")
                    .user);
}

// The two lines of the success text and the longest message of each table show whole, the
// status line scrolled into view.
TEST_F(RegisterTest, StatusLineShowsTheLongestMessagesWhole) {
    std::vector<QString> messages = qcm::testing::french_error_lines(u8("✗ Erreur: "));
    for (const char* error : {"User already registered", "invalid email"}) {
        messages.push_back(u8("✗ ") +
                           u8(qcm::registration_error_message(qcm::BackendError(error))));
    }
    messages.push_back(u8("⚠ Le mot de passe doit contenir au moins 6 caractères"));
    const QString longest = qcm::testing::widest_text(status_label(), messages);

    fill("Camille Martin", unique_email("whole"), QStringLiteral("secret123"),
         QStringLiteral("secret123"));
    click();
    ASSERT_EQ(status(),
              u8("✓ Compte créé avec succès !\nVérifiez votre email pour confirmer votre compte."));
    qcm::testing::settle();
    qcm::testing::expect_shown_whole(status_label());

    status_label()->setText(longest);
    window->findChild<qcm::ui::ScrollFrame*>(QStringLiteral("form_scroll"))
        ->bring_into_view(status_label(), 20);
    qcm::testing::settle();
    EXPECT_GT(status_label()->height(), 2 * status_label()->fontMetrics().height());
    qcm::testing::expect_shown_whole(status_label());
    EXPECT_EQ(window->size(), QSize(550, 650));
}

// A backend that cannot be reached: the window's own path to a long status line.
TEST_F(RegisterTest, UnreachableBackendShowsItsFrenchSentenceWhole) {
    BackendProcess stopped;
    const std::string url = stopped.url();
    const std::string key = stopped.anon_key();
    stopped.stop();
    delete window.data();
    qcm::RegisterWindowOptions options;
    options.scheduler = &scheduler;
    window = new RegisterWindow(std::make_shared<qcm::CurlBackendClient>(url, key), options);
    qcm::LogCapture log;
    fill("Camille Martin", "camille@exemple.fr", QStringLiteral("secret123"),
         QStringLiteral("secret123"));
    click();
    EXPECT_TRUE(status().startsWith(u8("✗ Erreur: Impossible de joindre le serveur")))
        << status().toStdString();
    EXPECT_FALSE(status().contains(QStringLiteral("curl"))) << status().toStdString();
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("Failed to connect"), std::string::npos) << log.lines()[0];
    qcm::testing::settle();
    qcm::testing::expect_shown_whole(status_label());
    EXPECT_TRUE(register_button()->isEnabled());
}

TEST_F(RegisterTest, FitsItsFixedSize) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Créer un compte - QCM ORVEL Pro"));
    EXPECT_EQ(window->size(), QSize(550, 650));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const QSize screen = window->screen()->size();
    EXPECT_EQ(window->pos(), QPoint(screen.width() / 2 - 275, screen.height() / 2 - 325));
    auto* frame = window->findChild<QWidget*>(QStringLiteral("form_frame"));
    EXPECT_EQ(frame->geometry(), QRect(40, 40, 470, 570));
    for (QLineEdit* entry : {name_entry(), email_entry(), password_entry(), confirm_entry()}) {
        EXPECT_EQ(entry->height(), 50);
        EXPECT_GE(entry->width(), 440) << entry->objectName().toStdString();
    }
    EXPECT_EQ(password_entry()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(confirm_entry()->echoMode(), QLineEdit::Password);
    password_entry()->setText(QStringLiteral("abc"));
    EXPECT_EQ(password_entry()->displayText(), u8("•••"));
    EXPECT_EQ(password_entry()->placeholderText(), u8("Minimum 6 caractères"));
    EXPECT_EQ(register_button()->height(), 55);
    // Everything is reachable: the form scrolls down to the way back.
    auto* scroll = window->findChild<qcm::ui::ScrollFrame*>(QStringLiteral("form_scroll"));
    auto* back = window->findChild<QPushButton*>(QStringLiteral("back_button"));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const QRect back_in_frame(back->mapTo(scroll->viewport(), QPoint(0, 0)), back->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(back_in_frame));
    EXPECT_EQ(back->height(), 45);
}

}  // namespace
