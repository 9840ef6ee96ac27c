#pragma once

#include <ctime>
#include <optional>

namespace qcm::platform {

// The calendar time of `t` in the user's time zone, safely from any thread; nullopt when the
// system cannot tell.
std::optional<std::tm> local_time(std::time_t t);

// The moment a calendar time read as UTC names (the inverse of gmtime).
std::time_t utc_moment(std::tm utc);

}  // namespace qcm::platform
