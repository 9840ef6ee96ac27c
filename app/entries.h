#pragma once

namespace qcm {

const char* version();  // app/version.cpp

// The training window alone, with the local progress file and no account. Returns the
// process's exit code.
int run_training_entry(int argc, char** argv);

}  // namespace qcm
