// The decode's worker threads. They compute the pixels of the decode in
// progress and nothing else: the calling thread hands them a batch of tasks
// (painting a row of units into rows of the box it stored) and waits for
// the batch to end before it goes on, and it may hand them one more batch
// to run beside (decoding the pieces of a scan's next round), which they go
// on with while the calling thread goes on. Only that batch runs while the
// calling thread shows a band or yields (the window's handlers run there),
// and its tasks write only memory the decode owns: the pieces they decode
// into, from the file's bytes. They write no pixel of the picture box, which
// a handler may read; they only bring in the pages of rows not stored yet
// (PopulatePages writes nothing), and no handler resizes or clears the box
// during a decode. The threads are stopped before the scan that started
// them ends, however it ends.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/processors.h"

namespace modJPG {

// How many threads a decode of `pixels` pixels uses, the calling thread
// among them: as SetDecodeThreads (jpg.h) says, or by default as many as
// the process may run on, at most 8, and 1 for a picture too small to
// gain from more.
int DecodeThreadsFor(int64_t pixels);

// Helper threads that run a batch of tasks at a time beside the calling
// thread. Tasks must not throw.
class BandWorkers {
 public:
  explicit BandWorkers(int helpers);
  ~BandWorkers();
  BandWorkers(const BandWorkers&) = delete;
  BandWorkers& operator=(const BandWorkers&) = delete;

  // Hands task(0) .. task(count - 1) to the helpers, in any order; returns
  // at once. The batch before must have been finished.
  void Start(int count, std::function<void(int)> task);
  // Runs the tasks of the batch not begun yet on the calling thread, then
  // waits until every one has ended. Nothing when no batch was started.
  void Finish();
  // Runs task(from, to) over ranges that together make [0, count), a few
  // for each thread (the calling one among them), and waits for them all;
  // beside, where given, runs as one more task, taken first.
  void ForEachRange(int32_t count, const std::function<void(int32_t from, int32_t to)>& task,
                    const std::function<void()>& beside = nullptr);
  // Hands task(0) .. task(count - 1) to the helpers beside the batches
  // above: a helper takes them one at a time where no other batch has a
  // task left, and goes on with them while the calling thread goes on,
  // through a band's end and its yield too (so they must write nothing a
  // window handler reads or writes). The one beside before must have been
  // finished or dropped.
  void StartBeside(int count, std::function<void(int)> task);
  // Runs the tasks beside not begun yet on the calling thread, then waits
  // until every one has ended. Nothing when none were started.
  void FinishBeside();
  // Takes the tasks beside not begun yet away, and waits for those begun.
  void DropBeside();

 private:
  struct Batch {
    std::function<void(int)> task;
    int count = 0;
    std::atomic<int> next{0};
    std::atomic<int> ended{0};
  };
  // Takes the batch's tasks until none is left.
  void RunTasks(Batch& batch);
  // Runs one task of the batch, if one is left; counts its end.
  bool RunOneTask(Batch& batch);
  // Waits until every task of the batch has ended.
  void AwaitEnd(const Batch& batch);
  void Hand(std::shared_ptr<Batch>& slot, int count, std::function<void(int)> task);
  void Help();
  void LockBatch();
  void UnlockBatch();
  // What `slot` (batch_ or beside_) holds, copied under the batch lock.
  std::shared_ptr<Batch> Latest(const std::shared_ptr<Batch>& slot);
  std::shared_ptr<Batch> TakeBeside();

  std::mutex mutex_;
  std::condition_variable wake_, ended_;
  std::atomic_flag batchLock_;
  std::shared_ptr<Batch> batch_;  // the latest batch, under batchLock_ (and stored under mutex_)
  std::shared_ptr<Batch> beside_;  // the batch beside, the same way
  std::atomic<uint64_t> generation_{0};  // batches started, set under mutex_
  std::atomic<bool> stop_{false};  // set under mutex_
  std::deque<platform::Thread> helpers_;
};

}  // namespace modJPG
