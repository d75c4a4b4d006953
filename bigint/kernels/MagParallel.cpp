// Threads for the kernels: the thread count, and ParallelFor, which spreads
// the pieces of one pass over them.
//
// The threads come from oneTBB, or where it is missing from the compiler's
// OpenMP runtime; with neither the library builds all the same and runs
// every pass on the calling thread. oneTBB is the first choice because the
// machines this runs on are shared: an OpenMP pass ends only when every
// thread of its team has checked in, so one thread that the system has not
// scheduled holds up each of the many passes of a product (a square root of
// 10^8 digits on 8 threads took 1.1 to 4.0 s under load where it took 1.6 to
// 2.4 s on one), while oneTBB's caller and workers take the pieces that are
// left whoever shows up (0.94 to 1.0 s in the same runs).
//
// Stops and failures: a worker never calls the caller's proceed (which runs
// the event pump). Only the calling thread does, at its own checkpoints and
// while it waits for the workers' last pieces, while the workers go on;
// when proceed says no, or any piece throws, the stop signal of the pass is
// raised, every worker's next checkpoint throws and the pieces not yet
// started are skipped. The first exception is thrown
// again on the calling thread once all workers have left the pass, so
// RunInterruptible sees an interruption exactly as without threads.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

#include "MagInternal.h"
#include "MagThresholds.h"

#if defined(MAG_THREADS_TBB)
#include <map>
#include <memory>

#include <tbb/task_arena.h>
#elif defined(_OPENMP)
#include <omp.h>
#define MAG_THREADS_OPENMP 1
#endif
#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <fstream>
#include <string>
#endif

namespace mag {

namespace {

// The processors this process may run on (taskset narrows them).
size_t HardwareThreads() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return size_t(count);
  }
#endif
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

// QUORVANE_THREADS when it holds a positive count, else the hardware's.
size_t DefaultThreads() {
  if (const char* text = std::getenv("QUORVANE_THREADS")) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && value >= 1) return size_t(std::min<long>(value, 1024));
  }
  return HardwareThreads();
}

std::atomic<size_t>& ThreadSetting() {
  static std::atomic<size_t> threads{DefaultThreads()};
  return threads;
}

// The most threads a pass has had so far: the runtime keeps them, so a pass
// with no more threads than that starts none.
std::atomic<size_t> threadsStarted{1};

// Whether `more` new threads fit in the address space. A runtime that
// cannot start a thread may end the process (OpenMP's does), so under a
// limit on the address space (which is how memory runs out for a test, and
// for a process a system confines) a pass that would need new threads
// without room for their stacks runs with the threads it has, and the
// kernels' own allocations then fail the ordinary way.
bool RoomForThreads(size_t more) {
#if defined(__linux__)
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  size_t stack = 0;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) == 0) {
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  }
  rlimit stackLimit{};
  if (getrlimit(RLIMIT_STACK, &stackLimit) == 0 && stackLimit.rlim_cur != RLIM_INFINITY)
    stack = std::max<size_t>(stack, stackLimit.rlim_cur);
  std::ifstream status("/proc/self/status");
  std::string key;
  size_t used = 0;
  while (status >> key) {
    if (key == "VmSize:") {
      status >> used;
      used *= 1024;
      break;
    }
    status.ignore(1 << 20, '\n');
  }
  // Each thread's stack and guard, and the runtime's bookkeeping, with room
  // to spare for the pass's own allocations.
  constexpr size_t kSpare = size_t(64) << 20;
  return used != 0 && used + more * (stack + (size_t(1) << 20)) + kSpare <= limit.rlim_cur;
#else
  (void)more;
  return true;
#endif
}

}  // namespace

size_t Threads() {
#if defined(MAG_THREADS_OPENMP) || defined(MAG_THREADS_TBB)
  return ThreadSetting().load(std::memory_order_relaxed);
#else
  return 1;
#endif
}

void SetThreads(size_t n) { ThreadSetting().store(n == 0 ? DefaultThreads() : n); }

namespace detail {

namespace {
// Read by every thread's passes, so an atomic copy of Cutoffs::parallelWords.
std::atomic<size_t> parallelWords{thresholds::kDefaults.parallelWords};
}  // namespace

size_t SetParallelWords(size_t words) {
  const size_t w = words == 0 ? thresholds::kDefaults.parallelWords : words;
  gCutoffs.parallelWords = w;
  return parallelWords.exchange(w);
}

size_t ParallelPieces(size_t words) {
  const size_t threads = Threads();
  if (threads <= 1 || words < parallelWords.load(std::memory_order_relaxed)) return 1;
  // Twice as many pieces as threads evens out pieces that take longer (the
  // calling thread's pumps among them), each at least parallelPiece words.
  return std::max<size_t>(1, std::min(2 * threads, words / CurrentCutoffs().parallelPiece));
}

void AdviseLargePages(const void* p, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr size_t kLarge = size_t(2) << 20;
  if (bytes < 4 * kLarge) return;
  // The whole large pages inside the block.
  const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kLarge - 1) & ~(kLarge - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kLarge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

void PrepareFresh(void* p, size_t bytes) {
  AdviseLargePages(p, bytes);
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  // The first touch of fresh memory is the costly part of a long serial
  // copy or fill (tens of times the copy itself where the system hands its
  // pages back and forth, as virtual machines do), and it need not be
  // serial: the system faults the pages in for each thread's range of whole
  // large pages, and the caller's pass then runs over memory already there.
  constexpr size_t kLarge = size_t(2) << 20;
  static std::atomic<bool> unsupported{false};
  const size_t pieces = ParallelPieces(bytes / sizeof(uint32_t));
  if (pieces <= 1 || bytes < 4 * kLarge || unsupported.load(std::memory_order_relaxed)) return;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kLarge - 1) & ~(kLarge - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kLarge - 1);
  if (to <= from) return;
  constexpr size_t kRun = 4 * kLarge;
  ParallelRanges((to - from) / kLarge, pieces, 1, [&](size_t first, size_t last) {
    for (size_t at = first; at < last && !unsupported.load(std::memory_order_relaxed); at += kRun / kLarge) {
      const size_t count = std::min(last - at, kRun / kLarge);
      // A failure leaves the pages to the first touch, as without this:
      // EINVAL where the system lacks the call, ENOMEM where memory is short.
      if (madvise(reinterpret_cast<void*>(from + at * kLarge), count * kLarge, MADV_POPULATE_WRITE) != 0 &&
          errno == EINVAL)
        unsupported.store(true);
      Checkpoint(count * kLarge / sizeof(uint32_t));
    }
  });
#endif
}

std::unique_ptr<uint32_t[]> FreshWords(size_t n) {
  std::unique_ptr<uint32_t[]> words(new uint32_t[n]);
  AdviseLargePages(words.get(), n * sizeof(uint32_t));
  return words;
}

namespace {

#if defined(MAG_THREADS_TBB) || defined(MAG_THREADS_OPENMP)
// The threads a pass may use: as many as asked while the ones started so far
// suffice or there is room for more, else the ones already there.
size_t ThreadsThatFit(size_t threads) {
  const size_t started = threadsStarted.load(std::memory_order_relaxed);
  if (threads <= started) return threads;
  if (!RoomForThreads(threads - started)) return started;
  threadsStarted.store(threads);
  return threads;
}

// What the threads of one pass share: the stop signal, raised by the first
// exception of any piece (or a no from a checkpoint), and that exception,
// which the calling thread rethrows once the pass is over.
struct Pass {
  std::atomic<bool> stop{false};
  std::exception_ptr error;
  std::mutex errorLock;

  void Run(const std::function<void(size_t)>& body, size_t i) {
    try {
      body(i);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(errorLock);
      if (!error) error = std::current_exception();
      stop.store(true);
    }
  }
  void RethrowFirstError() {
    if (error) std::rethrow_exception(error);
  }
};
#endif

}  // namespace

#if defined(MAG_THREADS_TBB) || defined(MAG_THREADS_OPENMP)
namespace {

thread_local bool insidePass = false;

// One pass as the threads share it. The workers' tasks hold it by a shared
// pointer: a task that the arena starts only after the calling thread's last
// piece finds no piece left and ends without touching the body. The pass
// still waits for every task it queued to end, so none is left in the queue
// when it returns: with fewer workers than tasks (oneTBB gives a machine of
// two cores one worker) the rest would otherwise wait there, and those still
// queued when the process ends would never free the pass.
struct SharedPass {
  const std::function<void(size_t)>* body;
  size_t count;
  std::atomic<size_t> next{0};
  std::atomic<size_t> finished{0};
  std::atomic<size_t> tasksLeft{0};
  Pass pass;
  std::mutex lock;
  std::condition_variable allFinished;

  SharedPass(const std::function<void(size_t)>& b, size_t c) : body(&b), count(c) {}

  // Takes pieces until none is left.
  void TakePieces() {
    for (;;) {
      const size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) return;
      if (!pass.stop.load(std::memory_order_relaxed)) {
        const bool wasInside = insidePass;
        insidePass = true;
        const std::atomic<bool>* outer = SetStopSignal(&pass.stop);
        pass.Run(*body, i);
        SetStopSignal(outer);
        insidePass = wasInside;
      }
      if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
        const std::lock_guard<std::mutex> hold(lock);
        allFinished.notify_all();
      }
    }
  }
  // A queued task, its pieces taken, ends.
  void TaskEnded() {
    if (tasksLeft.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      const std::lock_guard<std::mutex> hold(lock);
      allFinished.notify_all();
    }
  }
  bool Done() const {
    return finished.load(std::memory_order_acquire) == count && tasksLeft.load(std::memory_order_acquire) == 0;
  }

  // The calling thread, its pieces done: waits for the workers' last ones,
  // asking proceed now and then meanwhile, so that a click is answered
  // while a slow worker finishes its piece. A short spin first: most passes
  // end within microseconds of the calling thread's last piece.
  void AwaitWorkers() {
    for (int spin = 0; spin < 2000 && !Done(); ++spin) std::this_thread::yield();
    while (!Done()) {
      {
        std::unique_lock<std::mutex> hold(lock);
        allFinished.wait_for(hold, std::chrono::milliseconds(2), [&] { return Done(); });
      }
      if (Done()) break;
      if (!pass.stop.load(std::memory_order_relaxed)) pass.Run([](size_t) { CheckpointWhileWaiting(); }, 0);
    }
  }
};

}  // namespace
#endif

void ParallelFor(size_t count, const std::function<void(size_t)>& body) {
  size_t threads = std::min(Threads(), count);
#if defined(MAG_THREADS_TBB)
  // The pieces go to the workers of oneTBB's arena of this many threads and
  // to the calling thread, each taking the next piece left. The calling
  // thread does them all when no worker comes; once none is left it waits
  // for the workers' last pieces, asking proceed now and then meanwhile, so
  // that a click is answered while a slow worker finishes its piece.
  if (threads > 1 && !insidePass) threads = ThreadsThatFit(threads);
  if (threads > 1 && !insidePass) {
    static std::mutex arenasLock;
    static std::map<size_t, std::unique_ptr<tbb::task_arena>> arenas;
    tbb::task_arena* arena;
    {
      const std::lock_guard<std::mutex> hold(arenasLock);
      auto& slot = arenas[threads];
      if (!slot) slot = std::make_unique<tbb::task_arena>(int(threads));
      arena = slot.get();
    }
    const auto shared = std::make_shared<SharedPass>(body, count);
    shared->tasksLeft.store(threads - 1);
    for (size_t w = 1; w < threads; ++w)
      arena->enqueue([shared] {
        shared->TakePieces();
        shared->TaskEnded();
      });
    shared->TakePieces();
    shared->AwaitWorkers();
    shared->pass.RethrowFirstError();
    return;
  }
#endif
#if defined(MAG_THREADS_OPENMP)
  // The same with a team of OpenMP threads: the first takes the calling
  // thread's part.
  if (threads > 1 && !insidePass) threads = ThreadsThatFit(threads);
  if (threads > 1 && !insidePass) {
    SharedPass shared(body, count);
#pragma omp parallel num_threads(int(threads))
    {
      shared.TakePieces();
      if (omp_get_thread_num() == 0) shared.AwaitWorkers();
    }
    shared.pass.RethrowFirstError();
    return;
  }
#endif
  (void)threads;
  for (size_t i = 0; i < count; ++i) body(i);
}

}  // namespace detail

}  // namespace mag
