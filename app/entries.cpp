#include "app/entries.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include <QApplication>
#include <QWidget>

#include "app/config.h"
#include "app/desktop_identity.h"
#include "app/window_log.h"
#include "data/env_file.h"
#include "data/error_messages.h"
#include "data/progress_data.h"
#include "platform/console_output.h"
#include "training/training_window.h"
#include "ui/appearance.h"
#include "ui/dialogs.h"

namespace qcm {

namespace {

// Nobody could close a box on a headless platform.
bool can_show_boxes() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

int run_training_entry(int argc, char** argv) {
    platform::use_utf8_console_output();
    // The progress file is read from the start, while the toolkit starts and the bank loads.
    std::future<std::unique_ptr<ProgressData>> local_store =
        std::async(std::launch::async, [] { return std::make_unique<ProgressData>(); });
    QApplication app(argc, argv);
    ui::setup_toolkit(app);
    use_desktop_identity(app);
    install_window_log(app);
    // The .env beside the program first, as the main flow's configuration reads it, so the
    // entry works from any working directory (the progress file lives in the working one).
    load_env_file((std::filesystem::path(program_dir()) / ".env").string());
    load_default_env_file();

    QWidget root;
    try {
        ui::Appearance::instance().set_appearance_mode(QStringLiteral("dark"));
        ui::Appearance::instance().set_default_color_theme(QStringLiteral("blue"));
        TrainingWindowOptions options;
        options.local_store = [&local_store] { return local_store.get(); };
        new QCMAdvanced(&root, nullptr, std::nullopt, std::move(options));  // owned by root
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        if (can_show_boxes()) {
            ui::dialogs().error(nullptr, QStringLiteral("Erreur"),
                                QStringLiteral("Impossible d'ouvrir la fenêtre d'entraînement:\n") +
                                    QString::fromStdString(french_error_message(failure)));
        }
        return 1;
    }
    return QApplication::exec();
}

}  // namespace qcm
