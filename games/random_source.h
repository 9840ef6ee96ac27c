#pragma once

#include "data/random_source.h"

// The games draw from the data layer's random source.
namespace qcm::games {

using qcm::RandomSource;
using qcm::shuffle;
using qcm::StdRandomSource;

}  // namespace qcm::games
