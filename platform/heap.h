#pragma once

namespace qcm::platform {

// Every thread allocates from the one heap that the program starts with, where the system's
// allocator has several: a thread reading a long history would otherwise grow a heap of its
// own a page at a time, each page a system call. No effect elsewhere.
void use_one_heap();

}  // namespace qcm::platform
