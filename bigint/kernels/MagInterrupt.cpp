// Interruptible kernels: RunInterruptible and the checkpoints of the long
// loops.
//
// A product of tens of millions of limbs takes seconds, and a caller that has
// to answer within a fraction of a second (a stop button) cannot wait for it.
// The long loops of the transform product (its passes over the data, the
// cached blocks, the loads and copies, the recombination of the residues, the
// filling of twiddle tables built for one call, the zeroing of the result)
// report the words they have passed over to Checkpoint. Outside
// RunInterruptible that is a test of one flag per pass or block; inside, once
// enough work has piled up, the caller's proceed is asked whether to go on,
// and a no unwinds the whole computation by an exception that
// RunInterruptible catches. Everything the kernels allocate is owned by
// vectors or unique pointers, so the unwinding frees it; the kept twiddle
// tables are filled without checkpoints and so are never left half-built.
//
// Passes spread over threads (ParallelFor) give each worker the pass's stop
// signal: a worker's checkpoint only reads it, and throws once it is raised;
// the calling thread's checkpoints ask proceed as before and read it too.
// Inside such a pass the calling thread also asks by the clock, in its own
// pieces and while it waits for the workers' last ones: there a count of
// work says little about the time it takes.
#include <atomic>
#include <chrono>

#include "MagInternal.h"

namespace mag {

namespace {

// Unwinds an interrupted computation up to RunInterruptible.
struct Interrupted {};

using Clock = std::chrono::steady_clock;

// About every 2^22 words passed over (a few milliseconds of transform work).
constexpr size_t kDefaultInterval = size_t(1) << 22;

// How long a thread lets pass since it last asked proceed before it asks
// again whatever its count of work says: while it waits for the workers of
// a pass, and in passes slower than their count (see Checkpoint). Well
// inside the tenth of a second a click may wait, and far longer than the
// steps of the short products whose pumps the tests count.
constexpr Clock::duration kLateAsk = std::chrono::milliseconds(20);

struct InterruptState {
  const std::function<bool()>* proceed = nullptr;
  const std::atomic<bool>* stop = nullptr;  // of the pass this thread works in
  size_t pending = 0;
  size_t interval = kDefaultInterval;
  Clock::time_point lastAsk{};
};

thread_local InterruptState state;

// Puts the proceed, the stop signal and the pending work back as they were
// when it was made.
class RestoreOnExit {
 public:
  RestoreOnExit() : proceed_(state.proceed), stop_(state.stop), pending_(state.pending) {}
  ~RestoreOnExit() {
    state.proceed = proceed_;
    state.stop = stop_;
    state.pending = pending_;
  }
  RestoreOnExit(const RestoreOnExit&) = delete;
  RestoreOnExit& operator=(const RestoreOnExit&) = delete;

 private:
  const std::function<bool()>* proceed_;
  const std::atomic<bool>* stop_;
  size_t pending_;
};

}  // namespace

bool RunInterruptible(const std::function<void()>& work, const std::function<bool()>& proceed) {
  const RestoreOnExit restore;
  state.proceed = &proceed;
  state.stop = nullptr;
  state.pending = 0;
  state.lastAsk = Clock::now();
  try {
    work();
  } catch (const Interrupted&) {
    return false;
  }
  return true;
}

namespace detail {

namespace {

// Asks proceed; unwinds when it says no.
void Ask() {
  state.pending = 0;
  bool goOn;
  {
    // Whatever proceed starts (an event pump may run other operations) runs
    // without checkpoints and outside the pass: an unwinding must never pass
    // through its frames.
    const RestoreOnExit restore;
    const std::function<bool()>& proceed = *state.proceed;
    state.proceed = nullptr;
    state.stop = nullptr;
    goOn = proceed();
  }
  state.lastAsk = Clock::now();
  if (!goOn) throw Interrupted{};
}

}  // namespace

void Checkpoint(size_t work) {
  if (state.stop != nullptr && state.stop->load(std::memory_order_relaxed)) throw Interrupted{};
  if (state.proceed == nullptr) return;
  state.pending += work;
  if (state.pending >= state.interval) return Ask();
  // Work is counted in words passed over, but a word's cost is not fixed:
  // in a pass of several threads the first touch of fresh memory and the
  // memory they share can make it ten times slower than its count says. So
  // there, after a sixteenth of the interval, the clock decides as well. On
  // one thread the asks stay where the work puts them, the same in every run.
  if (state.stop != nullptr && state.pending >= state.interval / 16 &&
      Clock::now() - state.lastAsk >= kLateAsk)
    Ask();
}

void CheckpointWhileWaiting() {
  if (state.stop != nullptr && state.stop->load(std::memory_order_relaxed)) throw Interrupted{};
  if (state.proceed == nullptr || Clock::now() - state.lastAsk < kLateAsk) return;
  Ask();
}

Mag ZeroLimbs(size_t n) {
  constexpr size_t kRun = size_t(1) << 20;
  Mag r;
  r.reserve(n);
  PrepareFresh(r.data(), n * sizeof(Limb));
  while (r.size() < n) {
    const size_t add = std::min(kRun, n - r.size());
    r.resize(r.size() + add);
    Checkpoint(2 * add);
  }
  return r;
}

Mag CopyLimbs(const Limb* x, size_t n) {
  constexpr size_t kRun = size_t(1) << 20;
  Mag r;
  r.reserve(n);
  PrepareFresh(r.data(), n * sizeof(Limb));
  for (size_t at = 0; at < n; at += kRun) {
    const size_t to = std::min(n, at + kRun);
    r.insert(r.end(), x + at, x + to);
    Checkpoint(2 * (to - at));
  }
  return r;
}

const std::atomic<bool>* SetStopSignal(const std::atomic<bool>* stop) {
  const std::atomic<bool>* old = state.stop;
  state.stop = stop;
  return old;
}

size_t SetCheckpointInterval(size_t work) {
  const size_t old = state.interval;
  state.interval = work == 0 ? kDefaultInterval : work;
  return old;
}

}  // namespace detail

}  // namespace mag
