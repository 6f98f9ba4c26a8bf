// The decode's worker threads. They compute the pixels of the decode in
// progress and nothing else: the calling thread hands them a batch of tasks
// (decoding pieces of a scan's data ahead, painting a row of units into
// rows of the box it stored) and waits for the batch to end before it goes
// on. They never run while the calling thread shows a band or yields (the
// window's handlers run there), and they are stopped before the scan that
// started them ends, however it ends.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

 private:
  struct Batch {
    std::function<void(int)> task;
    int count = 0;
    std::atomic<int> next{0};
    std::atomic<int> ended{0};
  };
  // Takes the batch's tasks until none is left.
  void RunTasks(Batch& batch);
  void Help();
  void LockBatch();
  void UnlockBatch();
  std::shared_ptr<Batch> LatestBatch();

  std::mutex mutex_;
  std::condition_variable wake_, ended_;
  std::atomic_flag batchLock_;
  std::shared_ptr<Batch> batch_;  // the latest batch, under batchLock_ (and stored under mutex_)
  std::atomic<uint64_t> generation_{0};  // batches started, set under mutex_
  std::atomic<bool> stop_{false};  // set under mutex_
  std::vector<std::thread> helpers_;
};

}  // namespace modJPG
