#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include "app/config.h"
#include "app/desktop_identity.h"
#include "app/entries.h"
#include "app/window_log.h"
#include "data/curl_backend_client.h"
#include "platform/console_output.h"
#include "signin/login_screen.h"
#include "signin/splash_screen.h"
#include "training/training_window.h"
#include "ui/appearance.h"
#include "ui/dialogs.h"

namespace qcm {

namespace {

// Nobody could close a box on a headless platform.
bool boxes_can_be_seen() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void dark_blue() {
    ui::Appearance::instance().set_appearance_mode(QStringLiteral("dark"));
    ui::Appearance::instance().set_default_color_theme(QStringLiteral("blue"));
}

LoginScreenOptions real_login(const Config& config) {
    LoginScreenOptions options;
    options.make_client = [config]() -> std::shared_ptr<BackendClient> {
        return std::make_shared<CurlBackendClient>(config.supabase_url, config.supabase_anon_key);
    };
    options.open_training = [](QWidget* window, std::shared_ptr<BackendClient> client,
                               const std::string& user_id) {
        dark_blue();
        new QCMAdvanced(window, std::move(client), user_id);  // owned by window
    };
    return options;
}

// Reads the configuration, opens the login window and runs until it is destroyed.
int run_login(QApplication& app) {
    Config config;
    try {
        config = load_config();
    } catch (const std::exception& failure) {
        // Started from a desktop menu, the candidate sees no terminal: a box as well.
        std::fprintf(stderr, "%s\n", failure.what());
        if (boxes_can_be_seen()) {
            ui::dialogs().error(nullptr, QStringLiteral("Erreur"),
                                QString::fromUtf8("Impossible de démarrer QCM ORVEL Pro:\n") +
                                    QString::fromUtf8(failure.what()));
        }
        return 1;
    }
    auto* login = new LoginScreen(real_login(config));
    const bool usable = login->usable();
    QObject::connect(login, &QObject::destroyed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    const int code = QApplication::exec();
    // The training window goes with the login window; let it finish its own clean-up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return usable ? code : 1;
}

}  // namespace

int run_main_entry(int argc, char** argv) {
    platform::use_utf8_console_output();
    QApplication app(argc, argv);
    ui::setup_toolkit(app);
    use_desktop_identity(app);
    install_window_log(app);
    QApplication::setQuitOnLastWindowClosed(false);
    dark_blue();

    auto root = std::make_unique<QWidget>();
    root->hide();
    {
        QEventLoop wait;
        auto* splash = new SplashScreen(root.get(), 3000);
        QObject::connect(splash, &QObject::destroyed, &wait, &QEventLoop::quit);
        wait.exec();
    }
    const int code = run_login(app);
    root.reset();
    return code;
}

int run_login_entry(int argc, char** argv) {
    platform::use_utf8_console_output();
    QApplication app(argc, argv);
    ui::setup_toolkit(app);
    use_desktop_identity(app);
    install_window_log(app);
    QApplication::setQuitOnLastWindowClosed(false);
    dark_blue();
    return run_login(app);
}

}  // namespace qcm
