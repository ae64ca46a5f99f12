// Linked into every executable of a sanitizer build. At exit the leak checker reads every writable
// page of the process, most of them never touched: the sanitizer runtime's tables alone are
// megabytes of zeros, and each first read of such a page is a fault of its own, thousands a process.
// Mapping them in one call at the start costs a small part of that, and a test suite starts a
// process for each test.
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {

int MapWritableSegments(dl_phdr_info* info, size_t, void*) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_W)) continue;
    const uintptr_t begin = (info->dlpi_addr + segment.p_vaddr) & ~(page - 1);
    const uintptr_t end = (info->dlpi_addr + segment.p_vaddr + segment.p_memsz + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_READ);
  }
  return 0;
}

__attribute__((constructor)) void MapPagesTheLeakCheckReads() { dl_iterate_phdr(MapWritableSegments, nullptr); }

}  // namespace
