#pragma once

#include <cstddef>

namespace quillmar::host {

// Asks the kernel to back a large, not yet touched buffer with huge pages where it can. Filling
// tens of megabytes of fresh memory otherwise costs one page fault per 4 KiB, which is most of the
// time of reading a large description on a virtual machine. Buffers below a few megabytes, and
// systems without transparent huge pages, are left as they are; nothing about the buffer's
// content or lifetime changes.
void adviseHugePages(void* data, std::size_t bytes);

}  // namespace quillmar::host
