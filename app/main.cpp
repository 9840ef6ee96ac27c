#include <cstdio>
#include <cstring>

#include "app/entries.h"

namespace {

void print_usage() {
    std::fprintf(stderr,
                 "Utilisation: qcm-orvel [--training | --version]\n"
                 "  --training  la fenêtre d'entraînement seule, progression locale\n"
                 "  --version   affiche la version\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("QCM ORVEL Pro %s\n", qcm::version());
        return 0;
    }
    // Until the login window exists, the program's start opens the training entry as well.
    if (argc < 2 || std::strcmp(argv[1], "--training") == 0) {
        return qcm::run_training_entry(argc, argv);
    }
    print_usage();
    return 2;
}
