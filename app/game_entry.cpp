#include <cstdio>
#include <exception>
#include <memory>

#include <QApplication>
#include <QWidget>

#include "app/desktop_identity.h"
#include "app/entries.h"
#include "app/window_log.h"
#include "games/catalogue.h"
#include "games/game_window.h"
#include "ui/appearance.h"

namespace qcm {

namespace {

void print_game_names() {
    std::fprintf(stderr, "Jeux disponibles :");
    for (const games::GameEntry& game : games::game_catalogue()) {
        std::fprintf(stderr, " %s", qPrintable(game.name));
    }
    std::fprintf(stderr, "\n");
}

}  // namespace

int run_game_entry(int argc, char** argv, const char* name) {
    QApplication app(argc, argv);
    ui::setup_toolkit(app);
    use_desktop_identity(app);
    install_window_log(app);
    const games::GameEntry* game = games::find_game(QString::fromUtf8(name));
    if (game == nullptr) {
        std::fprintf(stderr, "Jeu inconnu : %s\n", name);
        print_game_names();
        return 2;
    }
    ui::Appearance::instance().set_appearance_mode(QStringLiteral("dark"));
    std::unique_ptr<QWidget> window;
    try {
        window = games::open_game_entry(*game);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "Impossible de lancer le jeu: %s\n", failure.what());
        return 1;
    }
    window->show();
    return QApplication::exec();
}

}  // namespace qcm
