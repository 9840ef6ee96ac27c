#include "platform/console_output.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace qcm::platform {

void use_utf8_console_output() {
#ifdef _WIN32
    if (GetStdHandle(STD_OUTPUT_HANDLE) != nullptr) {
        SetConsoleOutputCP(CP_UTF8);
    }
#endif
}

}  // namespace qcm::platform
