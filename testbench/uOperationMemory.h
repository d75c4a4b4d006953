// Keeps freed memory in the process while one operation of the window runs,
// and gives it back when the operation ends.
//
// glibc returns freed memory to the system as soon as it can: large blocks
// are unmapped on free, and the top of the heap is trimmed. A huge operation
// frees and takes blocks of tens of megabytes step after step, and each new
// block is fresh memory whose pages are faulted in one by one; on a
// virtual machine that costs about as much as the arithmetic that fills
// them, and more threads do not make it faster. So while an operation runs
// nothing is trimmed or unmapped and large blocks come from the heap, where a
// freed block is found again warm; when the operation ends, the heap is
// trimmed and glibc's own limits are set again, so the window holds no more
// memory between operations than before.
//
// Scopes nest (a row that runs another row, a second Start from the pump):
// only the outermost one changes the settings. Elsewhere than glibc it does
// nothing. The library never changes the process's allocator; only the
// program does, around what it runs.
#ifndef QUORVANE_UOPERATIONMEMORY_H
#define QUORVANE_UOPERATIONMEMORY_H

#if defined(__GLIBC__)
#include <malloc.h>
#endif

class TOperationMemory {
 public:
  TOperationMemory() {
#if defined(__GLIBC__)
    if (Depth()++ == 0) {
      // M_MMAP_MAX 0: no block is mapped on its own (glibc's limit for the
      // mapping threshold, 32 MB, is below the transforms' blocks).
      mallopt(M_MMAP_MAX, 0);
      mallopt(M_TRIM_THRESHOLD, kNeverTrim);
    }
#endif
  }
  ~TOperationMemory() {
#if defined(__GLIBC__)
    if (--Depth() == 0) {
      // glibc's initial limits. Its thresholds, once set, no longer adapt to
      // the blocks freed, so the window keeps less between operations than
      // with the adapted ones.
      mallopt(M_TRIM_THRESHOLD, kGlibcTrimThreshold);
      mallopt(M_MMAP_THRESHOLD, kGlibcMmapThreshold);
      mallopt(M_MMAP_MAX, kGlibcMmapMax);
      malloc_trim(0);
    }
#endif
  }
  TOperationMemory(const TOperationMemory&) = delete;
  TOperationMemory& operator=(const TOperationMemory&) = delete;

  // Whether an operation's scope is open: while it is, freed memory stays.
  static bool Active() {
#if defined(__GLIBC__)
    return Depth() > 0;
#else
    return false;
#endif
  }

 private:
#if defined(__GLIBC__)
  static constexpr int kNeverTrim = 0x7fffffff;  // the largest value mallopt takes
  static constexpr int kGlibcTrimThreshold = 128 * 1024;
  static constexpr int kGlibcMmapThreshold = 128 * 1024;
  static constexpr int kGlibcMmapMax = 65536;
  static int& Depth() {
    static int depth = 0;  // the window's thread only
    return depth;
  }
#endif
};

#endif
