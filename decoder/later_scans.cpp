#include "decoder/later_scans.h"

#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>
#include <system_error>

#include "decoder/byte_source.h"
#include "decoder/huffman_tables.h"
#include "decoder/markers.h"
#include "decoder/restart_intervals.h"
#include "decoder/segments.h"

namespace modJPG {
namespace {

// A scan's rows as a scan waiting on it counts them once it will write no
// more of them.
constexpr int32_t kAllRows = INT32_MAX;
// Scans foreseen at a time: a file of hundreds of scans is foreseen again
// once the walk has come to them all.
constexpr size_t kMaxForeseen = 64;
// How long a thread watches for what it waits on before it sleeps: most
// rows take less than waking a thread takes on these machines.
constexpr auto kSpin = std::chrono::microseconds(100);

enum SlotState : int { kIdle, kRunning, kWalking, kEnded };

// The module's tables and scan header as the walk left them, put back when
// the segments read ahead have been foreseen in them.
class HeldHeaders {
 public:
  HeldHeaders()
      : filePos_(FilePos), zigZagPos_(ZigZagPos), components_(ScanComponents), ss_(ScanSs), se_(ScanSe), ah_(ScanAh),
        al_(ScanAl), defined_(*Defined) {
    std::copy(ScanSelectors, ScanSelectors + kMaxComponents, selectors_);
    std::memcpy(dc_, DCTables.get(), sizeof dc_);
    std::memcpy(ac_, ACTables.get(), sizeof ac_);
    std::memcpy(quant_, QuantTables.get(), sizeof quant_);
  }
  ~HeldHeaders() {
    FilePos = filePos_;
    ZigZagPos = zigZagPos_;
    ScanComponents = components_;
    ScanSs = ss_, ScanSe = se_, ScanAh = ah_, ScanAl = al_;
    *Defined = defined_;
    std::copy(selectors_, selectors_ + kMaxComponents, ScanSelectors);
    std::memcpy(DCTables.get(), dc_, sizeof dc_);
    std::memcpy(ACTables.get(), ac_, sizeof ac_);
    std::memcpy(QuantTables.get(), quant_, sizeof quant_);
  }
  HeldHeaders(const HeldHeaders&) = delete;
  HeldHeaders& operator=(const HeldHeaders&) = delete;

 private:
  int32_t filePos_;
  uint8_t zigZagPos_;
  int16_t components_, ss_, se_, ah_, al_;
  DefinedTables defined_;
  ScanSelector selectors_[kMaxComponents];
  HuffEntry dc_[kTableSlots][256], ac_[kTableSlots][256];
  int16_t quant_[kTableSlots][8][8];
};

// Whether a scan of the band reads a Huffman table: refining DC reads none.
bool ReadsTable(const ProgressiveBand& band) { return band.ss != 0 || band.ah == 0; }

// Watches `ready` for up to kSpin; false where it did not come true.
template <typename Ready>
bool SpinUntil(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    _mm_pause();
  }
  return true;
}

// Whether every block of the unit lets the scan's decode of it be taken back.
bool UnitTakesBack(StoredScan& scan, const ScanPlan& plan, const BandLanes& lanes, int32_t ux, int32_t uy) {
  bool takesBack = true;
  scan.ForEachBlock(ux, uy, [&](int, Coefficients& c, int32_t) { takesBack &= BlockTakesBack(c, plan.band, lanes); });
  return takesBack;
}

void TakeBackUnits(StoredScan& scan, const ScanPlan& plan, const BandLanes& lanes, int32_t uy, int32_t units) {
  for (int32_t ux = 0; ux < units; ++ux) {
    scan.ForEachBlock(ux, uy, [&](int, Coefficients& c, int32_t) { TakeBackBlock(c, plan.band, lanes); });
  }
}

}  // namespace

struct LaterScans::Slot {
  ScanPlan plan;  // its tables are the copies below
  HuffEntry entries[kMaxComponents][256];
  FastTable fast[kMaxComponents];
  int32_t dataStart = 0;
  ScanExtent extent{};
  BandLanes lanes{};
  // Whether a block's coefficients may keep its decode from being taken
  // back: not where no scan before has coded the positions of a first scan.
  bool checkBlocks = true;
  std::vector<const Slot*> after;  // the earlier scans of any of its components
  std::unique_ptr<bool[]> rowWritten[kMaxComponents];
  int32_t rowsReached = 0;
  // The decode ahead: rows [0, row) are decoded; where stopped, row cannot
  // be here, and the walk takes up there.
  std::unique_ptr<StoredScan> scan;
  PlainBits bits;
  StallGuard guard{0};
  int32_t row = 0;
  bool stopped = false;
  std::atomic<int32_t> rowsDone{0};  // as the scans waiting on it read them
  int state = kIdle;                 // under the mutex

  bool SharesComponent(const Slot& other) const {
    for (int i = 0; i < plan.components; ++i)
      for (int j = 0; j < other.plan.components; ++j) {
        if (plan.frame[i] == other.plan.frame[j]) return true;
      }
    return false;
  }
  // The rows of `before` that row uy reads, as far as it has rows: a row of
  // blocks of one component lies in a row of units, V rows to a unit.
  int32_t RowsRead(const Slot& before, int32_t uy) const {
    const bool single = plan.components == 1, beforeSingle = before.plan.components == 1;
    int32_t rows = uy + 1;
    if (single && !beforeSingle) rows = uy / plan.v[0] + 1;
    if (!single && beforeSingle) rows = (uy + 1) * before.plan.v[0];
    return std::min(rows, before.extent.high);
  }
};

LaterScans::LaterScans(FrameStore& store, int threads) : store_(store), threads_(threads) {}

LaterScans::~LaterScans() { StopWorkers(); }

void LaterScans::Foresee() {
  if (givenUp_ || !slots_.empty() || RestartInterval != 0 || !store_.painted) return;
  uint64_t coded[kMaxComponents];
  std::copy(coded_, coded_ + kMaxComponents, coded);
  {
    const HeldHeaders held;
    for (int32_t at = FilePos; slots_.size() < kMaxForeseen && at + 1 < FileLen && FileBytes[at] == 0xFF;
         at = FilePos) {
      const uint8_t code = FileBytes[at + 1];
      FilePos = at + 2;
      if (code == 0xC4) {
        if (ReadDHT() == 0) break;
      } else if (code == 0xDB) {
        if (ReadDQT(QuantTables.get()) == 0) break;
      } else if (code == 0xDA) {
        if (!ForeseeScanIfRoom(coded)) break;
        FilePos = static_cast<int32_t>(NextMarker(slots_.back()->dataStart));
      } else if (code == 0xFE || (code >= 0xE0 && code <= 0xEF)) {
        FilePos = at + 2 + ReadWord();  // stepped over whole, as the walk does
      } else {
        break;
      }
    }
  }
  StartWorkers();
}

// Where memory runs out, the scans foreseen so far are decoded ahead, and
// the walk decodes the rest as on one thread.
bool LaterScans::ForeseeScanIfRoom(uint64_t (&coded)[kMaxComponents]) {
  try {
    return ForeseeScan(coded);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool LaterScans::ForeseeScan(uint64_t (&coded)[kMaxComponents]) {
  // The data must start with a byte of its own, or a stuffed FF 00, as the
  // plain bits take it up.
  if (ReadSOS() == 0 || ScanHeaderFault() != nullptr || FilePos + 1 >= FileLen ||
      (FileBytes[FilePos] == 0xFF && FileBytes[FilePos + 1] != 0x00)) {
    return false;
  }
  auto slot = std::make_unique<Slot>();
  slot->plan = CurrentScanPlan();
  slot->extent = ExtentOf(store_, slot->plan);
  // Nothing past the frame's caps, where the walk would stop.
  int64_t blocks = store_.scanBlocks + slot->extent.Blocks();
  for (const auto& before : slots_) blocks += before->extent.Blocks();
  if (store_.scans + static_cast<int64_t>(slots_.size()) + 1 > kMaxScans || blocks > kMaxScanBlocks) return false;
  const ProgressiveBand& band = slot->plan.band;
  bool codedBefore = false;
  for (int i = 0; i < slot->plan.components; ++i) {
    ProgressiveTable& table = slot->plan.table[i];
    if (ReadsTable(band)) {
      std::memcpy(slot->entries[i], table.entries, sizeof slot->entries[i]);
      BuildFastCodes(slot->entries[i], slot->fast[i], band.ss == 0);
    }
    table.entries = slot->entries[i];
    table.fast = &slot->fast[i];
    const int16_t frame = slot->plan.frame[i];
    slot->rowWritten[i] = std::make_unique<bool[]>(static_cast<size_t>(store_.planes[frame].blocksHigh));
    codedBefore = codedBefore || (coded[frame] & BandPositions(band)) != 0;
    coded[frame] |= BandPositions(band);
  }
  slot->checkBlocks = band.ah != 0 || codedBefore;
  slot->dataStart = FilePos;
  slot->lanes = LanesOf(band);
  ScanMarks marks;
  for (int i = 0; i < slot->plan.components; ++i) marks.rowWritten[i] = slot->rowWritten[i].get();
  marks.rowsReached = &slot->rowsReached;
  slot->scan = std::make_unique<StoredScan>(store_, slot->plan, marks);
  slot->bits.EnterAt(uint64_t{8} * static_cast<uint64_t>(slot->dataStart));
  // The walk's guard starts with the cursor behind the data's first byte.
  slot->guard = StallGuard(PlainBits::FilePosAt(uint64_t{8} * static_cast<uint64_t>(slot->dataStart)));
  for (const auto& before : slots_) {
    if (slot->SharesComponent(*before)) slot->after.push_back(before.get());
  }
  slots_.push_back(std::move(slot));
  return true;
}

bool LaterScans::Matches(const Slot& slot, const ScanPlan& plan, int32_t dataStart) {
  const ProgressiveBand& a = slot.plan.band;
  const ProgressiveBand& b = plan.band;
  if (slot.dataStart != dataStart || slot.plan.components != plan.components || !plan.progressive || a.ss != b.ss ||
      a.se != b.se || a.ah != b.ah || a.al != b.al) {
    return false;
  }
  for (int i = 0; i < plan.components; ++i) {
    if (slot.plan.frame[i] != plan.frame[i]) return false;
    if (!ReadsTable(b)) continue;
    if (slot.plan.table[i].number != plan.table[i].number ||
        std::memcmp(slot.plan.table[i].entries, plan.table[i].entries, sizeof slot.entries[i]) != 0) {
      return false;
    }
  }
  return true;
}

// Where the system starts fewer threads than asked, the ones it starts do
// the work; where it starts none, the walk does, as on one thread.
void LaterScans::StartWorkers() {
  if (slots_.empty()) return;
  stop_ = false;
  const size_t workers = std::min(slots_.size(), static_cast<size_t>(threads_));
  try {
    for (size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    if (workers_.empty()) slots_.clear();
  }
}

void LaterScans::StopWorkers() {
  stop_ = true;
  Changed();
  workers_.clear();
}

void LaterScans::Changed() {
  changes_.fetch_add(1);
  if (sleepers_.load() == 0) return;
  { const std::lock_guard<std::mutex> lock(mutex_); }
  changed_.notify_all();
}

void LaterScans::Publish(Slot& slot, int32_t rows) {
  slot.rowsDone.store(rows, std::memory_order_release);
  Changed();
}

bool LaterScans::NextRowReady(const Slot& slot, bool wait) const {
  for (const Slot* before : slot.after) {
    const int32_t rows = slot.RowsRead(*before, slot.row);
    const auto ready = [&] { return before->rowsDone.load(std::memory_order_acquire) >= rows || stop_.load(); };
    if (!ready() && !(wait && SpinUntil(ready))) return false;
  }
  return !stop_.load();
}

LaterScans::Slot* LaterScans::Claim() {
  for (;;) {
    const uint64_t seen = changes_.load();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      bool anyLeft = false;
      for (const auto& slot : slots_) {
        if (stop_.load()) return nullptr;
        if (slot->state != kIdle) continue;
        anyLeft = true;
        if (!NextRowReady(*slot, false)) continue;
        slot->state = kRunning;
        return slot.get();
      }
      if (!anyLeft) return nullptr;
    }
    const auto changed = [&] { return changes_.load() != seen || stop_.load(); };
    if (SpinUntil(changed)) continue;
    std::unique_lock<std::mutex> lock(mutex_);
    sleepers_.fetch_add(1);
    changed_.wait(lock, changed);
    sleepers_.fetch_sub(1);
  }
}

// The walk's own steps (scan_walker.h) on the plain bits alone. A row that
// meets anything the walk would read through the bit reader, or stop at, or
// whose blocks could not be taken back, is taken back itself.
bool LaterScans::DecodeRow(Slot& slot, const bool& dry, const int& unmatched) {
  StoredScan& scan = *slot.scan;
  const int32_t uy = slot.row, wide = slot.extent.wide;
  const int64_t units = int64_t{wide} * slot.extent.high;
  const PlainBits rowBits = slot.bits;
  const StallGuard rowGuard = slot.guard;
  const int32_t rowRun = scan.EndOfBandRun();
  int16_t rowPred[kMaxComponents];
  std::copy(scan.Predictors(), scan.Predictors() + kMaxComponents, rowPred);
  int32_t decoded = 0;
  bool whole = true;
  for (int32_t ux = 0; ux < wide && whole; ++ux) {
    if (slot.checkBlocks && !UnitTakesBack(scan, slot.plan, slot.lanes, ux, uy)) {
      whole = false;
      break;
    }
    ++decoded;
    if (scan.ReadsNothing()) {
      // No bit read: the cursor stays where the walk's checks last found it.
      scan.PassOver(ux, uy);
      continue;
    }
    const bool quiet = scan.InEndOfBandRun();
    scan.Decode(slot.bits, ux, uy);
    scan.Decoded(ux, uy, false);
    const int32_t pos = PlainBits::FilePosAt(slot.bits.Place());
    const bool stalled = slot.guard.StalledAt(pos, quiet);
    const bool walkStops = int64_t{uy} * wide + ux + 1 < units && (pos >= FileLen || stalled);
    whole = !dry && unmatched == 0 && !walkStops;
  }
  if (whole) return true;
  TakeBackUnits(scan, slot.plan, slot.lanes, uy, decoded);
  slot.bits = rowBits;
  slot.guard = rowGuard;
  scan.EndOfBandRun() = rowRun;
  std::copy(rowPred, rowPred + kMaxComponents, scan.Predictors());
  return false;
}

void LaterScans::Work() {
  bool dry = false;
  int unmatched = 0;
  t_plainBitsDry = &dry;
  t_unmatchedCodes = &unmatched;
  while (Slot* slot = Claim()) {
    const int32_t high = slot->extent.high;
    for (;;) {
      dry = false;
      unmatched = 0;
      if (!DecodeRow(*slot, dry, unmatched)) {
        slot->stopped = true;
        break;
      }
      ++slot->row;
      Publish(*slot, slot->row == high ? kAllRows : slot->row);
      if (slot->row == high || !NextRowReady(*slot, true)) break;
    }
    bool walkWaits = false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      slot->state = slot->stopped || slot->row == high ? kEnded : kIdle;
      walkWaits = walkWaits_;
    }
    if (walkWaits) slotLeft_.notify_all();
    Changed();
  }
  t_plainBitsDry = nullptr;
  t_unmatchedCodes = nullptr;
}

LaterScans::TakeUp LaterScans::TakeOver(const ScanPlan& plan, int32_t dataStart) {
  TakeUp up;
  const bool foreseen = next_ < slots_.size() && RestartInterval == 0 && Matches(*slots_[next_], plan, dataStart);
  if (!foreseen) TakeBackAll();
  for (int i = 0; i < plan.components; ++i) coded_[plan.frame[i]] |= BandPositions(plan.band);
  if (!foreseen) return up;
  Slot& slot = *slots_[next_++];
  walking_ = &slot;
  // Waits until the workers are done with it, yielding as the walk does at
  // every band: the walk decodes no row a worker could, so that the decode
  // computes on as many threads as it has.
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      walkWaits_ = true;
      const bool free = slotLeft_.wait_for(lock, std::chrono::milliseconds(2), [&] { return slot.state == kEnded; });
      walkWaits_ = false;
      if (free) {
        slot.state = kWalking;
        break;
      }
    }
    platform::DoEvents();
  }
  if (slot.row == 0) return up;
  for (int i = 0; i < plan.components; ++i) {
    ComponentPlane& plane = store_.planes[plan.frame[i]];
    for (int32_t row = 0; row < plane.blocksHigh; ++row) plane.rowWritten[row] |= slot.rowWritten[i][row];
  }
  store_.rowsReached = std::max(store_.rowsReached, slot.rowsReached);
  up.row = slot.row;
  up.ahead = true;
  up.place = slot.bits.Place();
  up.eobRun = slot.scan->EndOfBandRun();
  std::copy(slot.scan->Predictors(), slot.scan->Predictors() + kMaxComponents, up.pred);
  up.guard = slot.guard;
  return up;
}

void LaterScans::WalkedRows(int32_t rows) {
  if (walking_ != nullptr) Publish(*walking_, rows);
}

void LaterScans::WalkEnded() {
  if (walking_ == nullptr) return;
  Publish(*walking_, kAllRows);
  walking_ = nullptr;
  if (next_ < slots_.size()) return;
  StopWorkers();
  slots_.clear();
  next_ = 0;
}

void LaterScans::TakeBack(Slot& slot) {
  for (int32_t uy = 0; uy < slot.row; ++uy) TakeBackUnits(*slot.scan, slot.plan, slot.lanes, uy, slot.extent.wide);
}

void LaterScans::TakeBackAll() {
  if (slots_.empty()) return;
  StopWorkers();
  for (size_t i = slots_.size(); i-- > next_;) TakeBack(*slots_[i]);
  slots_.clear();
  next_ = 0;
  walking_ = nullptr;
  givenUp_ = true;
}

}  // namespace modJPG
