#include "platform/calendar_time.h"

namespace qcm::platform {

std::optional<std::tm> local_time(std::time_t t) {
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return std::nullopt;
    return local;
}

std::time_t utc_moment(std::tm utc) {
    return timegm(&utc);
}

}  // namespace qcm::platform
