#include "platform/heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qcm::platform {

void use_one_heap() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace qcm::platform
