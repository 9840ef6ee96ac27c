#include "platform/data_folder.h"

#include "platform/executable_path.h"

namespace qcm::platform {

namespace fs = std::filesystem;

fs::path data_folder_for(const fs::path& program) {
    const fs::path folder = program.parent_path();
    if (folder.filename() == "bin") {
        const fs::path installed = folder.parent_path() / "share" / "qcm-orvel";
        std::error_code ec;
        if (fs::is_directory(installed, ec)) {
            return installed;
        }
    }
    return folder;
}

fs::path data_folder() {
    const fs::path exe = executable_path();
    if (exe.empty()) {
        std::error_code ec;
        return fs::current_path(ec);
    }
    return data_folder_for(exe);
}

fs::path data_file(const fs::path& relative) {
    return data_folder() / relative;
}

}  // namespace qcm::platform
