#include <cstdio>
#include <string>

#include "app/entries.h"
#include "games/catalogue.h"
#include "platform/heap.h"

namespace {

std::string game_names() {
    std::string names;
    for (const qcm::games::GameEntry& game : qcm::games::game_catalogue()) {
        names += (names.empty() ? "" : ", ") + game.name.toStdString();
    }
    return names;
}

void print_help() {
    std::printf(
        "Utilisation : qcm-orvel [OPTION]\n"
        "Entraînement à l'examen théorique de télépilote de drones (QCM ORVEL Pro).\n"
        "\n"
        "Sans option : l'écran de démarrage, puis la fenêtre de connexion.\n"
        "  --login       la fenêtre de connexion seule\n"
        "  --training    la fenêtre d'entraînement seule, sans compte (progression locale)\n"
        "  --game NOM    un jeu seul ; NOM parmi : %s\n"
        "  -h, --help    affiche cette aide et quitte\n"
        "  --version     affiche la version et quitte\n"
        "\n"
        "Le backend est désigné par SUPABASE_URL et SUPABASE_ANON_KEY, pris dans l'environnement,\n"
        "sinon dans le fichier .env à côté du programme, puis dans\n"
        "${XDG_CONFIG_HOME:-~/.config}/qcm-orvel/.env.\n"
        "qcm-orvel-local lance l'application sur un qcm-backend local, sans autre réglage.\n",
        game_names().c_str());
}

void print_version() {
    std::printf(
        "qcm-orvel (QCM ORVEL Pro) %s\n"
        "Entraînement à l'examen théorique de télépilote de drones.\n",
        qcm::version());
}

int usage_error(const std::string& what) {
    std::fprintf(stderr, "qcm-orvel : %s\nEssayez « qcm-orvel --help ».\n", what.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    qcm::platform::use_one_heap();
    if (argc < 2) {
        return qcm::run_main_entry(argc, argv);
    }
    const std::string option = argv[1];
    if (option == "-h" || option == "--help") {
        print_help();
        return 0;
    }
    if (option == "--version") {
        print_version();
        return 0;
    }
    if (option == "--login") {
        return qcm::run_login_entry(argc, argv);
    }
    if (option == "--training") {
        return qcm::run_training_entry(argc, argv);
    }
    if (option == "--game") {
        if (argc < 3) {
            return usage_error("--game demande le nom d'un jeu (" + game_names() + ")");
        }
        return qcm::run_game_entry(argc, argv, argv[2]);
    }
    return usage_error("option inconnue « " + option + " »");
}
