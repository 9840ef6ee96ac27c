#pragma once

namespace qcm::platform {

// French log lines with accents and symbols print correctly on a Windows console too; POSIX
// terminals take UTF-8 already.
void use_utf8_console_output();

}  // namespace qcm::platform
