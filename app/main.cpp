#include <cstdio>

int main() {
    std::printf("QCM ORVEL Pro %s\n", QCM_VERSION);
    return 0;
}
