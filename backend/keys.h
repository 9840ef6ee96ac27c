#pragma once

#include <string>

namespace qcm::backend {

struct Keys {
    std::string jwt_secret;
    std::string anon_key;
};

// Makes the data folder (owner only) and the keys: QCM_BACKEND_JWT_SECRET and
// QCM_BACKEND_ANON_KEY when set, else the ones kept in the folder, else new ones kept there
// with mode 0600.
Keys load_or_create_keys(const std::string& data_dir);

// Writes a file through a temporary file in the same folder, synced, then renamed.
void write_file_atomic(const std::string& path, const std::string& content, unsigned mode);

}  // namespace qcm::backend
