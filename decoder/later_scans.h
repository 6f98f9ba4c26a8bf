// A progressive frame's later scans, decoded ahead on worker threads.
//
// Once the frame's first paint is made, the segments behind the scan just
// walked are read ahead as far as they hold only tables and scan headers,
// and the scans found are decoded into the frame store by the workers,
// several at once: a scan goes on with a row only once every earlier scan
// of the same components has made the rows it reads final, so the scans run
// together as a wave down the frame. A worker goes on with whichever scan
// can go on, the file's first first. It reads only the plain bits and emits
// nothing; where those run dry near a marker, or a code matches nothing, or
// the data would end the walk, the scan stops at the start of that row.
//
// The walk then comes to each scan as on one thread. Where the file holds
// it as foreseen (the same place, header and tables), the walk takes the
// scan up where its decode ahead has come to (waiting while a worker is on
// it). Where it does not (the data before ran elsewhere, a message ended
// the decode, the frame ended first), every scan decoded ahead and not taken
// up is taken back exactly: a block is decoded ahead only where its
// coefficients let the scan's changes be undone (a first scan's positions
// still 0, a refinement's bit still 0), and scans are undone latest first.
// So the store, and every event, is what the walk on one thread makes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "decoder/stall_guard.h"
#include "decoder/stored_scan.h"
#include "platform/processors.h"

namespace modJPG {

class LaterScans {
 public:
  LaterScans(FrameStore& store, int threads);
  ~LaterScans();
  LaterScans(const LaterScans&) = delete;
  LaterScans& operator=(const LaterScans&) = delete;

  // After a scan's walk, with the cursor where the marker walk goes on:
  // foresees the scans ahead and starts their workers, where none are
  // foreseen still and the frame's first paint is made.
  void Foresee();

  // Where the walk of a scan takes up: at its first unit, or, where rows
  // were decoded ahead, at row `row` with the scan's state as follows.
  struct TakeUp {
    int32_t row = 0;
    bool ahead = false;
    uint64_t place = 0;
    int32_t eobRun = 0;
    int16_t pred[kMaxComponents] = {};
    StallGuard guard{0};
  };
  // At the start of the walk of the scan whose header was just read, its
  // data at dataStart. Where it was foreseen, waits (yielding) until the
  // workers are done with it; otherwise takes every scan decoded ahead back
  // first.
  TakeUp TakeOver(const ScanPlan& plan, int32_t dataStart);
  // Rows of the scan taken over made final by the walk; at its end, all.
  void WalkedRows(int32_t rows);
  void WalkEnded();
  // Takes back every scan decoded ahead that the walk has not taken over,
  // latest first: before the frame is painted.
  void TakeBackAll();

 private:
  struct Slot;

  // Reads the scan header at the cursor into a slot of its own; false where
  // the walk would stop at it.
  bool ForeseeScan(uint64_t (&coded)[kMaxComponents]);
  // The same where memory allows; false where it does not.
  bool ForeseeScanIfRoom(uint64_t (&coded)[kMaxComponents]);
  void StartWorkers();
  void StopWorkers();
  void Work();
  // The first scan, in the file's order, that no one is on and whose next
  // row can be decoded, now taken; waits for one while any may still come
  // (null when none is left, or the workers are stopped).
  Slot* Claim();
  // Whether the scans the slot depends on have made the rows final that its
  // next row reads; where a worker is on them, waits a little for them.
  bool NextRowReady(const Slot& slot, bool wait) const;
  // Decodes the slot's next row whole, or takes back what it decoded of it.
  bool DecodeRow(Slot& slot, const bool& dry, const int& unmatched);
  void Publish(Slot& slot, int32_t rows);
  // Something a waiting worker waits for has happened.
  void Changed();
  void TakeBack(Slot& slot);
  static bool Matches(const Slot& slot, const ScanPlan& plan, int32_t dataStart);

  FrameStore& store_;
  const int threads_;
  std::vector<std::unique_ptr<Slot>> slots_;
  size_t next_ = 0;          // the next slot the walk comes to
  Slot* walking_ = nullptr;  // the slot the walk has taken over
  bool givenUp_ = false;     // the file went otherwise: nothing more is foreseen in this frame
  // Per frame component, the positions (zigzag, DC as 0) that a scan the
  // walk has begun may have coded.
  uint64_t coded_[kMaxComponents] = {};
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> changes_{0};
  std::atomic<int> sleepers_{0};
  std::mutex mutex_;  // slots' states, and sleeping
  std::condition_variable changed_;  // for the workers: rows made final, slots left, the stop
  // For the walk, waiting for the workers to be done with the scan it comes
  // to: woken by a worker leaving a scan, not by every row, so that it takes
  // no processor from them.
  std::condition_variable slotLeft_;
  bool walkWaits_ = false;
  std::deque<platform::Thread> workers_;
};

}  // namespace modJPG
