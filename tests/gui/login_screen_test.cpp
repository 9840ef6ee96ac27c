// The login window over a real qcm-backend: sign-in outcomes, the waiting popup, the hand-over
// to the training window, the password reset, "Se souvenir de moi" and the geometry.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "data/curl_backend_client.h"
#include "data/log.h"
#include "data/supabase_progress_data.h"
#include "gui_support.h"
#include "qt_environment.h"
#include "signin/loading_popup.h"
#include "signin/login_screen.h"
#include "signin/register_window.h"
#include "signin/signin_messages.h"
#include "signin/sweep_bar.h"
#include "signin_support.h"
#include "support/backend_process.h"
#include "training/training_window.h"
#include "ui/blocking_call.h"
#include "ui/scripted_dialogs.h"
#include "ui/style.h"

namespace {

using namespace std::chrono_literals;
using qcm::LoginScreen;
using qcm::testing::BackendOptions;
using qcm::testing::BackendProcess;
using qcm::testing::find_widget;
using qcm::testing::ManualTime;
using qcm::testing::TempDir;
using BoxKind = qcm::ui::ScriptedDialogs::Kind;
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

qcm::ui::ColorPair text_colour(const QWidget* widget) {
    const qcm::ui::Look* look = qcm::ui::look_of(widget);
    return look != nullptr ? look->text : qcm::ui::ColorPair("none");
}

struct TrainingCall {
    std::string user_id;
    std::shared_ptr<qcm::BackendClient> client;
    QString popup_text;  // what the popup showed while the window was built
    int count = 0;
};

class LoginTest : public ::testing::Test {
  protected:
    void TearDown() override {
        delete login.data();
        qcm::testing::settle();
    }

    LoginScreen* open(const BackendProcess& server = backend()) {
        return open_at(server.url(), server.anon_key());
    }
    LoginScreen* open_at(const std::string& url, const std::string& key) {
        qcm::LoginScreenOptions options;
        options.make_client = [url, key] {
            return std::make_shared<qcm::CurlBackendClient>(url, key);
        };
        options.open_training = [this](QWidget* window, std::shared_ptr<qcm::BackendClient> client,
                                       const std::string& user_id) {
            ++training.count;
            training.user_id = user_id;
            training.client = std::move(client);
            if (login && login->loading_popup() != nullptr) {
                training.popup_text = login->loading_popup()->message();
            }
            if (!training_failure.empty()) {
                throw std::runtime_error(training_failure);
            }
            if (real_training) {
                new qcm::QCMAdvanced(window, training.client, user_id,
                                     qcm::TrainingWindowOptions{QSize(1920, 1080)});
                return;
            }
            window->setWindowTitle(QStringLiteral("Entraînement"));
            window->resize(400, 300);
        };
        options.scheduler = &scheduler;
        options.logo_path = qcm::testing::logo_png;
        options.state_dir = (fs::path(state.path()) / "qcm-orvel").string();
        login = new LoginScreen(options);
        return login;
    }

    void type_in(const std::string& email, const std::string& password) {
        email_entry()->setText(QString::fromStdString(email));
        password_entry()->setText(QString::fromStdString(password));
    }
    void click_login() { QTest::mouseClick(login_button(), Qt::LeftButton); }
    QLineEdit* email_entry() const { return find_widget<QLineEdit>(login, u8("email_entry")); }
    QLineEdit* password_entry() const {
        return find_widget<QLineEdit>(login, u8("password_entry"));
    }
    QCheckBox* remember_var() const { return find_widget<QCheckBox>(login, u8("remember_var")); }
    QPushButton* login_button() const {
        return find_widget<QPushButton>(login, u8("login_button"));
    }
    QLabel* status_label() const { return find_widget<QLabel>(login, u8("status_label")); }
    QString status() const { return status_label()->text(); }

    ManualTime scheduler;
    TempDir state;
    qcm::ui::ScopedScriptedDialogs dialogs;
    QPointer<LoginScreen> login;
    TrainingCall training;
    std::string training_failure;
    bool real_training = false;
};

TEST_F(LoginTest, OpensMaximizedWithItsTitleFormAndFeatureCards) {
    open();
    ASSERT_TRUE(login->usable());
    EXPECT_EQ(login->windowTitle(), QStringLiteral("QCM ORVEL Pro - Connexion"));
    EXPECT_TRUE(login->isVisible());
    EXPECT_TRUE(login->isMaximized());
    const QSize screen = login->screen()->size();
    EXPECT_EQ(login->normalGeometry().topLeft(),
              QPoint(screen.width() / 2 - 600, std::max(30, screen.height() / 2 - 350)));
    EXPECT_EQ(login->normalGeometry().size(), QSize(1200, 700));
    EXPECT_EQ(login_button()->text(), QStringLiteral("Se connecter"));
    EXPECT_TRUE(login_button()->isEnabled());
    EXPECT_EQ(password_entry()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password_entry()->placeholderText(), u8("••••••••"));
    password_entry()->setText(QStringLiteral("abc"));
    EXPECT_EQ(password_entry()->displayText(), u8("•••"));
    password_entry()->clear();
    EXPECT_FALSE(remember_var()->isChecked());
    EXPECT_TRUE(status().isEmpty());
    EXPECT_FALSE(login->user_data());
    EXPECT_FALSE(login->findChild<QLabel*>(QStringLiteral("logo_image"))->pixmap().isNull());
    QStringList titles;
    for (int i = 0; i < 4; ++i) {
        auto* card = login->findChild<QWidget*>(QStringLiteral("feature_card_%1").arg(i));
        ASSERT_NE(card, nullptr);
        titles << card->findChildren<QLabel*>()[1]->text();
    }
    EXPECT_EQ(titles, QStringList({u8("Base de questions complète"), u8("6 jeux éducatifs"),
                                   u8("Suivi de progression"), u8("Mode examen")}));
}

TEST_F(LoginTest, FitsItsDefaultSizeWithTheFormCentred) {
    open();
    login->showNormal();
    login->resize(1200, 700);
    qcm::testing::settle();
    ASSERT_EQ(login->size(), QSize(1200, 700));
    auto* brand = login->findChild<QWidget*>(QStringLiteral("brand_panel"));
    auto* form = login->findChild<QWidget*>(QStringLiteral("form_panel"));
    EXPECT_EQ(brand->geometry(), QRect(0, 0, 600, 700));
    EXPECT_EQ(form->geometry(), QRect(600, 0, 600, 700));

    auto* block = login->findChild<QWidget*>(QStringLiteral("form_block"));
    EXPECT_NEAR(block->geometry().center().x(), 300, 1);
    EXPECT_NEAR(block->geometry().center().y(), 350, 1);
    EXPECT_TRUE(form->rect().contains(block->geometry()));
    for (QWidget* field :
         {static_cast<QWidget*>(email_entry()), static_cast<QWidget*>(password_entry()),
          static_cast<QWidget*>(login_button())}) {
        EXPECT_EQ(field->width(), 450);
        EXPECT_TRUE(block->rect().contains(field->geometry())) << field->objectName().toStdString();
    }
    EXPECT_EQ(email_entry()->height(), 50);
    EXPECT_EQ(login_button()->height(), 55);
    EXPECT_LT(email_entry()->geometry().bottom(), password_entry()->geometry().top());
    EXPECT_LT(login_button()->geometry().bottom(), status_label()->geometry().top());

    // The presentation block stays clear of the footer line at the panel's bottom.
    auto* brand_block = login->findChild<QWidget*>(QStringLiteral("brand_block"));
    EXPECT_TRUE(brand->rect().contains(brand_block->geometry()));
    EXPECT_NEAR(brand_block->geometry().center().y(), 700 * 0.48, 1);
    for (QLabel* label : brand->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        EXPECT_GT(label->geometry().top(), brand_block->geometry().bottom());
        EXPECT_EQ(label->geometry().bottom(), 700 - 20 - 1);
    }
}

// The longest message of each table wraps inside the form and shows whole, at the window's own
// size and at 1920 px, the form still inside its panel.
TEST_F(LoginTest, StatusLineShowsTheLongestMessagesWhole) {
    BackendProcess stopped;
    const std::string stopped_url = stopped.url();
    const std::string stopped_key = stopped.anon_key();
    stopped.stop();
    open_at(stopped_url, stopped_key);
    type_in("camille@exemple.fr", "secret123");
    click_login();
    const QString unreachable = status();
    ASSERT_TRUE(unreachable.startsWith(u8("✗ Erreur: Impossible de joindre le serveur")))
        << unreachable.toStdString();

    std::vector<QString> messages = qcm::testing::french_error_lines(u8("✗ Erreur: "));
    for (const char* error : {"Invalid login credentials", "Email not confirmed",
                              "Too many requests: Request rate limit reached"}) {
        messages.push_back(u8("✗ ") + u8(qcm::login_error_message(qcm::BackendError(error))));
    }
    messages.push_back(unreachable);
    const QString longest = qcm::testing::widest_text(status_label(), messages);
    auto* form = login->findChild<QWidget*>(QStringLiteral("form_panel"));
    auto* block = login->findChild<QWidget*>(QStringLiteral("form_block"));
    for (const QSize size : {QSize(1200, 700), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        login->showNormal();
        login->resize(size);
        for (const QString& text : {unreachable, longest}) {
            status_label()->setText(text);
            qcm::testing::settle();
            ASSERT_EQ(login->size(), size);
            EXPECT_GT(status_label()->height(), status_label()->fontMetrics().height());
            EXPECT_EQ(status_label()->width(), 450);
            qcm::testing::expect_shown_whole(status_label());
            EXPECT_TRUE(form->rect().contains(block->geometry()));
            EXPECT_LT(login_button()->geometry().bottom(), status_label()->geometry().top());
        }
    }
}

TEST_F(LoginTest, RightPasswordShowsThePopupTextsAndOpensTheTrainingWindow) {
    const auto user = backend().create_user(unique_email("ok"), "secret123");
    open();
    type_in("  " + user.email + " ", "secret123");
    click_login();

    ASSERT_TRUE(login->user_data());
    EXPECT_EQ(login->user_data()->id, user.id);
    EXPECT_EQ(status(), u8("✓ Connexion réussie !"));
    EXPECT_EQ(text_colour(status_label()), qcm::ui::ColorPair("#27ae60"));
    EXPECT_FALSE(login_button()->isEnabled());
    EXPECT_EQ(login_button()->text(), QStringLiteral("Connexion en cours..."));
    QPointer<qcm::LoadingPopup> popup = login->loading_popup();
    ASSERT_TRUE(popup);
    EXPECT_EQ(QApplication::activeModalWidget(), popup.data());
    qcm::testing::PaintedTexts shown(popup->message_label);
    EXPECT_EQ(popup->message(), u8("✓ Connexion réussie !"));

    scheduler.advance(499ms);
    EXPECT_EQ(popup->message(), u8("✓ Connexion réussie !"));
    scheduler.advance(1ms);
    EXPECT_EQ(popup->message(), u8("⏳ Chargement de l'application..."));
    scheduler.advance(499ms);
    EXPECT_EQ(training.count, 0);
    scheduler.advance(1ms);  // 1000 ms after the answer
    ASSERT_EQ(training.count, 1);
    EXPECT_EQ(training.user_id, user.id);
    EXPECT_EQ(training.client, login->supabase());
    EXPECT_EQ(training.popup_text, u8("🎨 Initialisation de l'interface..."));
    EXPECT_FALSE(login->isVisible());
    ASSERT_TRUE(login->training_window());
    EXPECT_TRUE(login->training_window()->isVisible());
    EXPECT_EQ(login->training_window()->parentWidget(), nullptr);
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->message(), u8("✓ Application prête !"));
    EXPECT_EQ(shown.texts(),
              (std::vector<QString>{
                  u8("✓ Connexion réussie !"), u8("⏳ Chargement de l'application..."),
                  u8("⏳ Chargement des modules..."), u8("🎨 Initialisation de l'interface..."),
                  u8("✓ Application prête !")}));
    scheduler.advance(499ms);
    qcm::testing::settle();
    EXPECT_TRUE(popup);
    scheduler.advance(1ms);
    qcm::testing::settle();
    EXPECT_FALSE(popup);
    EXPECT_FALSE(login_button()->isEnabled());

    // Closing the training window destroys both windows: the application ends.
    QPointer<QWidget> training_window = login->training_window();
    training_window->close();
    qcm::testing::settle();
    EXPECT_FALSE(training_window);
    EXPECT_FALSE(login);
}

TEST_F(LoginTest, RefusedOrFailedSignInsGiveTheirStatusAndRestoreTheButton) {
    BackendOptions confirm_options;
    confirm_options.require_confirmation = true;
    BackendProcess confirming(confirm_options);
    const std::string unconfirmed = unique_email("unconfirmed");
    qcm::CurlBackendClient(confirming.url(), confirming.anon_key())
        .sign_up(unconfirmed, "secret123", "Pas Confirmé");

    BackendOptions limited_options;
    limited_options.extra_args = {"--rate-limit", "2"};
    BackendProcess limited(limited_options);

    BackendProcess stopped;
    const std::string stopped_url = stopped.url();
    const std::string stopped_key = stopped.anon_key();
    stopped.stop();

    const auto user = backend().create_user(unique_email("wrong"), "secret123");
    struct Case {
        const char* name;
        std::function<void()> open_window;
        std::string email;
        std::string password;
        int attempts;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"wrong password", [&] { open(); }, user.email, "not-the-one", 1,
         u8("✗ Email ou mot de passe incorrect")},
        {"unknown address", [&] { open(); }, unique_email("nobody"), "secret123", 1,
         u8("✗ Email ou mot de passe incorrect")},
        {"unconfirmed", [&] { open(confirming); }, unconfirmed, "secret123", 1,
         u8("✗ Veuillez confirmer votre email")},
        {"too many attempts", [&] { open(limited); }, user.email, "bad", 3,
         u8("✗ Trop de tentatives. Réessayez dans quelques minutes")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open_window();
        for (int i = 0; i < c.attempts; ++i) {
            type_in(c.email, c.password);
            click_login();
        }
        EXPECT_EQ(status(), c.expected);
        EXPECT_EQ(text_colour(status_label()), qcm::ui::ColorPair("#e74c3c"));
        EXPECT_TRUE(login_button()->isEnabled());
        EXPECT_EQ(login_button()->text(), QStringLiteral("Se connecter"));
        EXPECT_EQ(email_entry()->text().toStdString(), c.email);
        EXPECT_EQ(password_entry()->text().toStdString(), c.password);
        EXPECT_FALSE(login->user_data());
        qcm::testing::settle();
        EXPECT_EQ(login->loading_popup(), nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        delete login.data();
    }

    open_at(stopped_url, stopped_key);
    type_in(user.email, "secret123");
    click_login();
    EXPECT_TRUE(status().startsWith(u8("✗ Erreur: "))) << status().toStdString();
    EXPECT_GT(status().size(), u8("✗ Erreur: ").size());
    EXPECT_TRUE(login_button()->isEnabled());
    EXPECT_EQ(training.count, 0);
}

std::size_t sign_in_requests() {
    const std::string log = backend().log();
    std::size_t count = 0;
    for (auto at = log.find("/auth/v1/token"); at != std::string::npos;
         at = log.find("/auth/v1/token", at + 1)) {
        ++count;
    }
    return count;
}

TEST_F(LoginTest, EmptyOrBlankFieldsAskForBothWithoutCallingTheBackend) {
    open();
    const std::size_t before = sign_in_requests();
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"", "secret123"}, {"a@exemple.fr", ""}, {"   \t", "secret123"}};
    for (const auto& [email, password] : cases) {
        type_in(email, password);
        click_login();
        EXPECT_EQ(status(), u8("⚠ Veuillez remplir tous les champs")) << email << "/" << password;
        EXPECT_EQ(text_colour(status_label()), qcm::ui::ColorPair("#e74c3c"));
        EXPECT_EQ(login->loading_popup(), nullptr);
        EXPECT_TRUE(login_button()->isEnabled());
    }
    EXPECT_EQ(sign_in_requests(), before);
}

TEST_F(LoginTest, EnterMovesFromEmailToPasswordThenSignsIn) {
    const auto user = backend().create_user(unique_email("keys"), "secret123");
    open();
    login->showNormal();
    login->activateWindow();
    email_entry()->setFocus();
    QTest::keyClicks(email_entry(), QString::fromStdString(user.email));
    QTest::keyClick(email_entry(), Qt::Key_Return);
    EXPECT_TRUE(status().isEmpty());
    EXPECT_FALSE(login->user_data());
    EXPECT_EQ(login->focusWidget(), password_entry());
    QTest::keyClicks(password_entry(), QStringLiteral("secret123"));
    QTest::keyClick(password_entry(), Qt::Key_Return);
    EXPECT_EQ(status(), u8("✓ Connexion réussie !"));
    ASSERT_TRUE(login->user_data());
    EXPECT_EQ(login->user_data()->email, user.email);
}

TEST_F(LoginTest, TrainingWindowThatFailsBringsTheLoginWindowBack) {
    const auto user = backend().create_user(unique_email("fails"), "secret123");
    open();
    training_failure = "Impossible de charger le module 3";
    type_in(user.email, "secret123");
    click_login();
    QPointer<qcm::LoadingPopup> popup = login->loading_popup();
    scheduler.advance(1000ms);
    qcm::testing::settle();

    EXPECT_EQ(training.count, 1);
    EXPECT_FALSE(popup);
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->last()->kind, BoxKind::error);
    EXPECT_EQ(dialogs->last()->title, QStringLiteral("Erreur"));
    EXPECT_EQ(dialogs->last()->text,
              u8("Impossible de charger l'application:\nImpossible de charger le module 3"));
    EXPECT_TRUE(login->isVisible());
    EXPECT_FALSE(login->training_window());
    EXPECT_TRUE(login_button()->isEnabled());
    EXPECT_EQ(login_button()->text(), QStringLiteral("Se connecter"));
    EXPECT_EQ(status(), u8("✓ Connexion réussie !"));
    EXPECT_EQ(email_entry()->text().toStdString(), user.email);
    EXPECT_EQ(QApplication::topLevelWidgets().count(), 1);

    // The user can sign in again.
    training_failure.clear();
    click_login();
    scheduler.advance(1000ms);
    EXPECT_EQ(training.count, 2);
    EXPECT_TRUE(login->training_window());
    delete login->training_window();
}

TEST_F(LoginTest, RealTrainingWindowOpensWithTheRemoteStore) {
    const auto user = backend().create_user(unique_email("real"), "secret123");
    setenv("SUPABASE_URL", backend().url().c_str(), 1);
    setenv("SUPABASE_ANON_KEY", backend().anon_key().c_str(), 1);
    real_training = true;
    open();
    type_in(user.email, "secret123");
    click_login();
    scheduler.advance(1000ms);
    ASSERT_TRUE(dialogs->boxes().empty()) << dialogs->last()->text.toStdString();
    QWidget* window = login->training_window();
    ASSERT_NE(window, nullptr);
    auto* training_window = window->findChild<qcm::QCMAdvanced*>();
    ASSERT_NE(training_window, nullptr);
    EXPECT_NE(dynamic_cast<qcm::SupabaseProgressData*>(&training_window->progress_data()), nullptr);
    EXPECT_TRUE(window->isVisible());
    QPointer<QWidget> guard(window);
    window->close();
    qcm::testing::settle();
    EXPECT_FALSE(guard);
    EXPECT_FALSE(login);
}

TEST_F(LoginTest, PasswordResetWritesItsMailToTheOutbox) {
    const auto user = backend().create_user(unique_email("reset"), "secret123");
    open();
    const fs::path outbox = fs::path(backend().data_dir()) / "outbox";
    const auto mails_to = [&](const std::string& address) {
        int count = 0;
        if (!fs::exists(outbox)) {
            return 0;
        }
        for (const auto& entry : fs::directory_iterator(outbox)) {
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            count += text.find("To: <" + address + ">") != std::string::npos ? 1 : 0;
        }
        return count;
    };

    email_entry()->setText(QStringLiteral("   "));
    QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("forgot_button")),
                      Qt::LeftButton);
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->last()->kind, BoxKind::warning);
    EXPECT_EQ(dialogs->last()->title, QStringLiteral("Email requis"));
    EXPECT_EQ(dialogs->last()->text,
              u8("Veuillez entrer votre adresse email dans le champ ci-dessus."));

    email_entry()->setText(QString::fromStdString(" " + user.email + "  "));
    QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("forgot_button")),
                      Qt::LeftButton);
    ASSERT_EQ(dialogs->boxes().size(), 2u);
    EXPECT_EQ(dialogs->last()->kind, BoxKind::information);
    EXPECT_EQ(dialogs->last()->title, u8("Email envoyé"));
    EXPECT_EQ(dialogs->last()->text, u8("Un lien de réinitialisation a été envoyé à ") +
                                         QString::fromStdString(user.email) +
                                         u8("\n\nVérifiez votre boîte de réception."));
    EXPECT_EQ(mails_to(user.email), 1);
    EXPECT_TRUE(login_button()->isEnabled());
    EXPECT_TRUE(status().isEmpty());
    EXPECT_EQ(login->loading_popup(), nullptr);

    // The backend refuses a second mail so soon: the error box says it in French, the
    // backend's own words go to the log.
    qcm::LogCapture log;
    QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("forgot_button")),
                      Qt::LeftButton);
    ASSERT_EQ(dialogs->boxes().size(), 3u);
    EXPECT_EQ(dialogs->last()->kind, BoxKind::error);
    EXPECT_EQ(dialogs->last()->title, QStringLiteral("Erreur"));
    const QRegularExpression french(
        u8("^Impossible d'envoyer l'email de réinitialisation:\nPar sécurité, cette demande ne "
           "pourra être refaite que dans \\d+\u00a0secondes?$"));
    EXPECT_TRUE(french.match(dialogs->last()->text).hasMatch())
        << dialogs->last()->text.toStdString();
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("For security purposes"), std::string::npos) << log.lines()[0];
    EXPECT_EQ(mails_to(user.email), 1);
}

// The real warning box, opened by a click and closed by a key from a timer.
TEST_F(LoginTest, RealWarningBoxOpensFromTheClickAndClosesWithEnter) {
    open();
    login->showNormal();
    auto previous = qcm::ui::set_dialogs(nullptr);  // the real boxes
    qcm::testing::ModalBoxCloser closer([](QDialog* box) { QTest::keyClick(box, Qt::Key_Return); });
    email_entry()->clear();
    QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("forgot_button")),
                      Qt::LeftButton);
    qcm::ui::set_dialogs(std::move(previous));
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(closer.seen()[0].title, QStringLiteral("Email requis"));
    EXPECT_EQ(closer.seen()[0].text,
              u8("Veuillez entrer votre adresse email dans le champ ci-dessus."));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(LoginTest, RememberMeKeepsTheAddressNeverThePassword) {
    const auto user = backend().create_user(unique_email("remember"), "secret-remember");
    open();
    type_in(user.email, "secret-remember");
    remember_var()->setChecked(true);
    click_login();
    ASSERT_TRUE(login->user_data());
    delete login.data();

    const fs::path file = fs::path(state.path()) / "qcm-orvel" / "login.json";
    std::ifstream in(file);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(content.find(user.email), std::string::npos);
    EXPECT_EQ(content.find("secret-remember"), std::string::npos);

    open();
    EXPECT_EQ(email_entry()->text().toStdString(), user.email);
    EXPECT_TRUE(remember_var()->isChecked());
    EXPECT_TRUE(password_entry()->text().isEmpty());
    QTest::mouseClick(remember_var(), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_FALSE(remember_var()->isChecked());
    EXPECT_FALSE(fs::exists(file));
    delete login.data();

    open();
    EXPECT_TRUE(email_entry()->text().isEmpty());
    EXPECT_FALSE(remember_var()->isChecked());
}

// A folder or a pipe in the remembered address's place: the window opens all the same, the
// sign-in goes on, and what is there stays.
TEST_F(LoginTest, AnythingInTheRememberedFilesPlaceIsLeftAlone) {
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "pipe" : "folder");
        const auto user = backend().create_user(unique_email("obstacle"), "secret-obstacle");
        const fs::path file = fs::path(state.path()) / "qcm-orvel" / "login.json";
        fs::create_directories(file.parent_path());
        if (pipe)
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        else
            fs::create_directory(file);
        qcm::LogCapture log;
        open();
        EXPECT_TRUE(email_entry()->text().isEmpty());
        EXPECT_FALSE(remember_var()->isChecked());
        type_in(user.email, "secret-obstacle");
        remember_var()->setChecked(true);
        click_login();
        EXPECT_TRUE(login->user_data());
        EXPECT_EQ(fs::symlink_status(file).type(),
                  pipe ? fs::file_type::fifo : fs::file_type::directory);
        bool reported = false;
        for (const auto& line : log.lines())
            reported =
                reported || line.rfind("Erreur lors de l'enregistrement de l'adresse", 0) == 0;
        EXPECT_TRUE(reported);
        delete login.data();
        fs::remove_all(file.parent_path());
    }
}

TEST_F(LoginTest, CreerUnCompteOpensTheModalRegistrationWindow) {
    open();
    QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("register_button")),
                      Qt::LeftButton);
    QPointer<qcm::RegisterWindow> window = login->register_window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_EQ(window->supabase(), login->supabase());
    EXPECT_EQ(QApplication::activeModalWidget(), window.data());
    EXPECT_TRUE(login->isVisible());
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("back_button")),
                      Qt::LeftButton);
    qcm::testing::settle();
    EXPECT_FALSE(window);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(status().isEmpty());
}

TEST_F(LoginTest, ClientThatCannotBeMadeShowsTheBoxAndDestroysTheWindow) {
    qcm::LoginScreenOptions options;
    options.make_client = []() -> std::shared_ptr<qcm::BackendClient> {
        throw std::runtime_error("adresse invalide");
    };
    options.scheduler = &scheduler;
    options.state_dir = state.path();
    login = new LoginScreen(options);
    EXPECT_FALSE(login->usable());
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->last()->title, QStringLiteral("Erreur"));
    EXPECT_EQ(dialogs->last()->text,
              u8("Impossible de se connecter à Supabase:\nadresse invalide"));
    EXPECT_EQ(login->findChild<QLineEdit*>(u8("email_entry")), nullptr);  // not built
    qcm::testing::settle();
    EXPECT_FALSE(login);
}

TEST_F(LoginTest, ClosingTheLoginWindowDestroysIt) {
    open();
    login->close();
    qcm::testing::settle();
    EXPECT_FALSE(login);
}

TEST_F(LoginTest, PopupIsBorderlessModalAndMovesWhileTheCallRuns) {
    open();
    login->showNormal();
    QPointer<qcm::LoadingPopup> popup = new qcm::LoadingPopup(login);
    EXPECT_EQ(popup->message(), u8("Chargement en cours..."));
    EXPECT_EQ(popup->size(), QSize(350, 180));
    EXPECT_EQ(popup->minimumSize(), popup->maximumSize());
    EXPECT_TRUE(popup->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(QApplication::activeModalWidget(), popup.data());
    const QSize screen = popup->screen()->size();
    EXPECT_EQ(popup->pos(), QPoint(screen.width() / 2 - 175, screen.height() / 2 - 90));
    EXPECT_EQ(popup->progress->size(), QSize(280, 8));
    const QRect bar(popup->progress->mapTo(popup, QPoint(0, 0)), popup->progress->size());
    EXPECT_EQ(bar.top(), 5 + 2 + 40);  // margin, border, space above
    EXPECT_EQ(bar.left(), 35);
    EXPECT_EQ(popup->message_label->font().pixelSize(), 14);
    EXPECT_TRUE(popup->message_label->font().bold());
    EXPECT_EQ(text_colour(popup->message_label), qcm::ui::ColorPair("#3b8ed0"));

    const double before = popup->progress->position();
    qcm::ui::run_blocking([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
    EXPECT_NE(popup->progress->position(), before);

    // Only its owner closes it.
    EXPECT_FALSE(static_cast<QWidget*>(popup.data())->close());
    popup->close();
    EXPECT_FALSE(popup->progress->running());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    qcm::testing::settle();
    EXPECT_FALSE(popup);
}

}  // namespace
