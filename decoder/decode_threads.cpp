#include "decoder/decode_threads.h"

#include <emmintrin.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "decoder/jpg.h"
#include "platform/processors.h"

namespace modJPG {
namespace {

constexpr int kMaxThreads = 8;
// Below about a quarter of a megapixel, a decode on threads costs more than
// it wins: each band's rows wait for every thread, and a small picture's
// bands take a few microseconds of work each.
constexpr int64_t kThreadedPixels = int64_t{1} << 18;

int g_configuredThreads = 0;  // SetDecodeThreads; 0 for the default

// A band's tasks take tens of microseconds, and waking a thread asleep can
// take longer: a thread waits this long awake before it sleeps.
constexpr auto kAwakeWait = std::chrono::milliseconds(2);

// Spins until ready() or kAwakeWait has passed; true where ready() became true.
template <typename Ready>
bool WaitAwake(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kAwakeWait;
  for (int spins = 0; !ready(); ++spins) {
    _mm_pause();
    if ((spins & 255) == 255 && std::chrono::steady_clock::now() > until) return false;
  }
  return true;
}

}  // namespace

void SetDecodeThreads(int threads) { g_configuredThreads = std::clamp(threads, 0, kMaxThreads); }

int DecodeThreadsFor(int64_t pixels) {
  if (g_configuredThreads != 0) return g_configuredThreads;
  if (pixels < kThreadedPixels) return 1;
  return std::min(platform::UsableProcessors(), kMaxThreads);
}

BandWorkers::BandWorkers(int helpers) {
  // A helper the system will not start (a limit on threads) leaves its
  // share to the others and to the calling thread.
  try {
    for (int i = 0; i < helpers; ++i) helpers_.emplace_back([this] { Help(); });
  } catch (const std::system_error&) {
  }
}

BandWorkers::~BandWorkers() {
  DropBeside();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_.store(true);
  }
  wake_.notify_all();
  helpers_.clear();
}

void BandWorkers::Start(int count, std::function<void(int)> task) { Hand(batch_, count, std::move(task)); }

void BandWorkers::StartBeside(int count, std::function<void(int)> task) { Hand(beside_, count, std::move(task)); }

// Stores a new batch in `slot` and wakes the helpers for it.
void BandWorkers::Hand(std::shared_ptr<Batch>& slot, int count, std::function<void(int)> task) {
  auto batch = std::make_shared<Batch>();
  batch->task = std::move(task);
  batch->count = count;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    LockBatch();
    slot.swap(batch);
    UnlockBatch();
    generation_.fetch_add(1);
  }
  wake_.notify_all();
}

// Helpers that see a batch start while awake all come for it at once: on a
// mutex they would put each other to sleep, and wake each other with system
// calls, at every band. The latest batch is held under a lock that spins
// for the few instructions a copy of it takes.
void BandWorkers::LockBatch() {
  while (batchLock_.test_and_set(std::memory_order_acquire)) _mm_pause();
}
void BandWorkers::UnlockBatch() { batchLock_.clear(std::memory_order_release); }

std::shared_ptr<BandWorkers::Batch> BandWorkers::Latest(const std::shared_ptr<Batch>& slot) {
  LockBatch();
  std::shared_ptr<Batch> batch = slot;
  UnlockBatch();
  return batch;
}

// The batch beside, no longer handed out to helpers that come for one.
std::shared_ptr<BandWorkers::Batch> BandWorkers::TakeBeside() {
  LockBatch();
  std::shared_ptr<Batch> batch = std::move(beside_);
  UnlockBatch();
  return batch;
}

// The tasks' ends are counted once a thread has no task left, not at each
// task: every count takes the counter's cache line from the other threads.
void BandWorkers::RunTasks(Batch& batch) {
  int ran = 0;
  for (int i = batch.next.fetch_add(1); i < batch.count; i = batch.next.fetch_add(1), ++ran) batch.task(i);
  if (ran != 0 && batch.ended.fetch_add(ran) + ran == batch.count) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ended_.notify_all();
  }
}

bool BandWorkers::RunOneTask(Batch& batch) {
  const int i = batch.next.fetch_add(1);
  if (i >= batch.count) return false;
  batch.task(i);
  if (batch.ended.fetch_add(1) + 1 == batch.count) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ended_.notify_all();
  }
  return true;
}

void BandWorkers::AwaitEnd(const Batch& batch) {
  const auto ended = [&] { return batch.ended.load() == batch.count; };
  if (WaitAwake(ended)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  ended_.wait(lock, ended);
}

void BandWorkers::Finish() {
  const std::shared_ptr<Batch> batch = Latest(batch_);
  if (!batch) return;
  RunTasks(*batch);
  AwaitEnd(*batch);
}

void BandWorkers::FinishBeside() {
  const std::shared_ptr<Batch> batch = TakeBeside();
  if (!batch) return;
  while (RunOneTask(*batch)) {
  }
  AwaitEnd(*batch);
}

void BandWorkers::DropBeside() {
  const std::shared_ptr<Batch> batch = TakeBeside();
  if (!batch) return;
  const int begun = std::min(batch->next.exchange(batch->count), batch->count);
  batch->ended.fetch_add(batch->count - begun);
  AwaitEnd(*batch);
}

void BandWorkers::ForEachRange(int32_t count, const std::function<void(int32_t, int32_t)>& task,
                               const std::function<void()>& beside) {
  // Four ranges a thread even out the threads' shares where some ranges
  // cost more than others.
  const int32_t threads = static_cast<int32_t>(helpers_.size()) + 1;
  const int32_t size = std::max<int32_t>(1, count / (4 * threads));
  const int first = beside ? 1 : 0;
  Start(first + (count + size - 1) / size, [&task, &beside, first, count, size](int i) {
    if (i < first) return beside();
    const int32_t from = (i - first) * size;
    task(from, std::min(count, from + size));
  });
  Finish();
}

// A helper holds the batch it works on, so that one that wakes late takes
// nothing of the next batch into the task of the last. Awake, it watches
// for the stop too: the scan's end waits for every helper to leave. It
// takes the mutex only to sleep.
void BandWorkers::Help() {
  uint64_t seen = 0;
  const auto ready = [&] { return stop_.load() || generation_.load() != seen; };
  for (;;) {
    if (!WaitAwake(ready)) {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, ready);
    }
    if (stop_.load()) return;
    // A batch is stored before its generation is counted: the one taken is
    // the one seen or a later one, whose tasks are as good to run.
    seen = generation_.load();
    if (const std::shared_ptr<Batch> batch = Latest(batch_)) RunTasks(*batch);
    // The tasks beside one at a time: a batch started meanwhile, which the
    // calling thread waits for, comes first.
    if (const std::shared_ptr<Batch> beside = Latest(beside_)) {
      while (generation_.load() == seen && RunOneTask(*beside)) {
      }
    }
  }
}

}  // namespace modJPG
