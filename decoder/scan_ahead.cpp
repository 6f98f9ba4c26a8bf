#include "decoder/scan_ahead.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "decoder/bit_reader.h"
#include "decoder/numeric.h"
#include "decoder/orientation.h"
#include "decoder/picture.h"
#include "decoder/restart_intervals.h"
#include "platform/host.h"
#include "platform/large_buffer.h"

namespace modJPG {
namespace {

// Blocks decoded in one round, all pieces together: 2 MiB of samples, which
// stay in the caches until they are painted.
constexpr int64_t kRoundBlocks = int64_t{1} << 14;
// At most this many where the data is sparse.
constexpr int64_t kMaxRoundBlocks = int64_t{1} << 15;
// The memory two rounds' blocks may hold together, where the next is
// decoded while the last one's rows are painted (each buffer counted in
// whole huge pages): rounds of sparse data, the largest, take turns.
constexpr size_t kAheadBytes = size_t{8} << 20;
// Units a piece goes on past the start of the next one, at most, to meet its
// decode.
constexpr int kOverlapUnits = 64;
// A piece shorter than this is not worth a thread.
constexpr int64_t kMinPieceBytes = 4096;

// n of the restart marker RSTn whose 0xFF is at `at`.
int RestartNumberAt(uint64_t at) { return FileBytes[at + 1] - 0xD0; }

// Where a scan's restart intervals lie in its data: each starts behind the
// restart marker that ends the one before, the first at the data's first
// byte. Known up to the first marker of another kind.
struct IntervalMarks {
  int64_t unitsPer = 0;
  uint64_t firstByte = 0;
  std::vector<uint64_t> markers;  // the 0xFF of each restart marker, in order

  // The restart markers from `byte` on, as the scan's walk finds them.
  void Find(uint64_t byte) {
    firstByte = byte;
    for (int64_t at = NextMarker(static_cast<int64_t>(byte));
         at < FileLen && IsRestartCode(FileBytes[static_cast<size_t>(at + 1)]); at = NextMarker(at + 2)) {
      markers.push_back(static_cast<uint64_t>(at));
    }
  }
  bool StartKnown(int64_t interval) const { return interval <= static_cast<int64_t>(markers.size()); }
  uint64_t StartByte(int64_t interval) const {
    return interval == 0 ? firstByte : markers[static_cast<size_t>(interval - 1)] + 2;
  }
  // The restart marker that ends the interval, or -1 where another marker
  // or the end of the data comes first.
  int64_t MarkerOf(int64_t interval) const {
    return interval < static_cast<int64_t>(markers.size()) ? static_cast<int64_t>(markers[static_cast<size_t>(interval)])
                                                           : -1;
  }
};

// Whether the data ends at the marker at `at` where the bits taken reach
// `place`: in the byte before it with only the 1-bits that pad the data
// left, or on its boundary.
bool EndsAt(uint64_t place, uint64_t at) {
  if (place == 8 * at) return true;
  if (static_cast<uint64_t>(PlainBits::FilePosAt(place)) != at) return false;
  const int padding = (1 << (8 - static_cast<int>(place & 7))) - 1;
  return (FileBytes[place >> 3] & padding) == padding;
}

// One piece's decode: the units decoded from its start on, each with the
// place it starts at. Each thread writes its own piece: apart on cache
// lines, so that no two threads' writes share one.
struct alignas(64) Piece {
  uint64_t start = 0;                 // the place it starts at
  uint64_t next = UINT64_MAX;         // the place the next piece starts at
  const Piece* after = nullptr;       // the next piece, where there is one
  int capacity = 0;                   // units it may decode
  std::vector<uint64_t> places;       // where each unit starts, and behind the last
  Block* blocks = nullptr;            // capacity x blocks per unit, DC left out
  std::vector<int16_t> dc;            // DC differences, then their sums from the piece's start
  std::vector<uint8_t> flat;          // per unit
  std::vector<uint16_t> unmatched;    // codes that matched nothing, per unit
  bool anyUnmatched = false;
  int units = 0;
  // With restart intervals: the scan's units [firstUnit, endUnit) are the
  // piece's, and complete says whether all were decoded as the walk on one
  // thread decodes them; places then holds where each unit ends.
  int64_t firstUnit = 0, endUnit = 0;
  bool complete = false;
  // The last interval it decoded ended off its marker (one numbered out of
  // turn, or data running on past the interval's units): where the next
  // interval starts, only the walk on one thread can tell.
  bool endedOffMarker = false;
  // How many of places its decode has written so far, for the decode of
  // the piece before, which reads them as it goes on past this one's start.
  std::atomic<int> placesKnown{0};

  // Room for everything but the blocks, which RowsAhead lays out.
  void MakeRoom(int blocksPerUnit) {
    dc.resize(std::max(dc.size(), static_cast<size_t>(capacity) * static_cast<size_t>(blocksPerUnit)));
    flat.resize(std::max(flat.size(), static_cast<size_t>(capacity)));
    unmatched.resize(std::max(unmatched.size(), static_cast<size_t>(capacity)));
    places.resize(std::max(places.size(), static_cast<size_t>(capacity) + 1));
  }

  // Decodes until the plain bits run dry, the piece is full, or, past the
  // next piece's start, it meets that piece's decode as far as it is known,
  // or goes kOverlapUnits units on without.
  void Decode(const UnitBlockStep* steps, int count) {
    PlainBits bits;
    bits.EnterAt(start);
    int unmatchedHere = 0;
    t_unmatchedCodes = &unmatchedHere;
    uint64_t* place = places.data();
    *place = bits.Place();
    placesKnown.store(1, std::memory_order_release);
    int decoded = 0, passedNext = -1, afterAt = 0;
    while (decoded < capacity) {
      unmatchedHere = 0;
      bool isFlat = false;
      const size_t first = static_cast<size_t>(decoded) * static_cast<size_t>(count);
      if (!DecodeUnitAhead(bits, steps, count, &blocks[first], &dc[first], isFlat)) break;
      flat[static_cast<size_t>(decoded)] = isFlat;
      unmatched[static_cast<size_t>(decoded)] = static_cast<uint16_t>(std::min(unmatchedHere, 65535));
      ++decoded;
      *++place = bits.Place();
      placesKnown.store(decoded + 1, std::memory_order_release);
      if (*place >= next) {
        if (passedNext < 0) passedNext = decoded;
        if (decoded - passedNext >= kOverlapUnits || after->StartsUnitAt(*place, afterAt)) break;
      }
    }
    t_unmatchedCodes = nullptr;
    units = decoded;
    SumUp(steps, count, 0);
  }

  // Whether the decode so far starts a unit at `place`, looked for from
  // unit `at` on, which moves on past the starts before it. The decode of
  // the piece before meets this one at the first such place: from there on
  // the two are one decode, and it need go no further.
  bool StartsUnitAt(uint64_t place, int& at) const {
    const int known = placesKnown.load(std::memory_order_acquire);
    while (at < known && places[static_cast<size_t>(at)] < place) ++at;
    return at < known && places[static_cast<size_t>(at)] == place;
  }

  // After the decode, on its thread: whether any code matched nothing, and
  // the DC differences turned into their running sums, each component's
  // from 0 at the piece's first unit and at every interval start behind it
  // (unitsPer 0: no intervals). A sum is a predictor up to one constant for
  // the span that the join takes of the piece (16-bit sums wrap, so any
  // sum of them regroups): the threads sum their own pieces, and the join
  // works out only the constants.
  void SumUp(const UnitBlockStep* steps, int count, int64_t unitsPer) {
    anyUnmatched = std::any_of(unmatched.begin(), unmatched.begin() + units, [](uint16_t n) { return n != 0; });
    int16_t sum[kMaxComponents] = {};
    for (int u = 0; u < units; ++u) {
      if (unitsPer != 0 && (firstUnit + u) % unitsPer == 0) std::fill(std::begin(sum), std::end(sum), int16_t{0});
      int16_t* d = &dc[static_cast<size_t>(u) * static_cast<size_t>(count)];
      for (int s = 0; s < count; ++s) {
        int16_t& p = sum[steps[s].component];
        p = Add16(p, d[s]);
        d[s] = p;
      }
    }
  }
};

// Decodes the piece's units of a scan with restart intervals, each interval
// from its own first byte (the piece's first unit from `start`, where it
// lies inside an interval), until a unit or an interval's end is not one the
// walk on one thread decodes alike: a unit that runs past its interval's
// marker, or an interval whose data does not end at a restart marker
// numbered in turn.
void DecodeIntervals(Piece& piece, const UnitBlockStep* steps, int count, const IntervalMarks& marks, int64_t total) {
  PlainBits bits;
  bits.EnterAt(piece.start);
  int unmatchedHere = 0;
  t_unmatchedCodes = &unmatchedHere;
  piece.places[0] = piece.start;
  piece.units = 0;
  piece.endedOffMarker = false;
  for (int64_t unit = piece.firstUnit; unit < piece.endUnit; ++unit) {
    const int64_t interval = unit / marks.unitsPer;
    if (unit % marks.unitsPer == 0) {
      if (!marks.StartKnown(interval)) break;
      bits.EnterAt(8 * marks.StartByte(interval));
    }
    unmatchedHere = 0;
    bool isFlat = false;
    const auto at = static_cast<size_t>(piece.units);
    const size_t first = at * static_cast<size_t>(count);
    if (!DecodeUnitAhead(bits, steps, count, &piece.blocks[first], &piece.dc[first], isFlat)) break;
    const uint64_t end = bits.Place();
    const int64_t marker = marks.MarkerOf(interval);
    if (marker >= 0 && end > 8 * static_cast<uint64_t>(marker)) break;
    piece.flat[at] = isFlat;
    piece.unmatched[at] = static_cast<uint16_t>(std::min(unmatchedHere, 65535));
    piece.places[at + 1] = end;
    ++piece.units;
    const bool endsInterval = (unit + 1) % marks.unitsPer == 0 && unit + 1 < total;
    if (endsInterval && (marker < 0 || RestartNumberAt(static_cast<uint64_t>(marker)) != (interval & 7) ||
                         !EndsAt(end, static_cast<uint64_t>(marker)))) {
      piece.endedOffMarker = true;
      break;
    }
  }
  t_unmatchedCodes = nullptr;
  piece.complete = !piece.endedOffMarker && piece.firstUnit + piece.units == piece.endUnit;
  piece.SumUp(steps, count, marks.unitsPer);
}

// Units [from, to) of a piece, which are the scan's units first on. Each
// component's predictor is the piece's DC sum plus offset, up to the scan
// unit restartFrom, where an interval starts and the sums are the
// predictors themselves.
struct Span {
  Piece* piece;
  int from, to;
  int64_t first;
  int16_t offset[kMaxComponents] = {};
  int64_t restartFrom = INT64_MAX;
};

// Where the piece's decode meets the span's: the first place where both
// have a unit start. False where they do not meet.
bool Meet(const Span& span, const Piece& piece, int& spanAt, int& pieceAt) {
  int i = span.from, k = 0;
  while (i <= span.to && k <= piece.units) {
    const uint64_t a = span.piece->places[static_cast<size_t>(i)], b = piece.places[static_cast<size_t>(k)];
    if (a == b) {
      spanAt = i;
      pieceAt = k;
      return true;
    }
    if (a < b) {
      ++i;
    } else {
      ++k;
    }
  }
  return false;
}

// The first byte at or behind `byte` (> 0) that a decode can start on: not
// one that GetBit drops behind an 0xFF. `end` where there is none before it.
uint64_t StartableByte(uint64_t byte, uint64_t end) {
  while (byte < end && FileBytes[byte - 1] == 0xFF) ++byte;
  return byte;
}

// Where the scan's entropy-coded data ends: the first 0xFF that is not a
// stuffed FF 00, from `byte` on, or the end of the file.
uint64_t DataEnd(uint64_t byte) {
  const uint64_t end = static_cast<uint64_t>(FileLen);
  while (byte + 1 < end) {
    const void* ff = std::memchr(&FileBytes[byte], 0xFF, end - byte - 1);
    if (ff == nullptr) break;
    byte = static_cast<uint64_t>(static_cast<const uint8_t*>(ff) - FileBytes.get());
    if (FileBytes[byte + 1] != 0x00) return byte;
    byte += 2;
  }
  return end;
}

// A round's buffer of blocks, and how many it holds.
struct BlockRoom {
  platform::LargeBuffer<Block> blocks;
  size_t room = 0;
};

// The rounds' buffers outlive their scan, for the next decode's rounds: its
// pieces then write memory the system has given before, not fresh pages it
// must clear first. Two rounds hold at most kAheadBytes.
std::mutex g_keptMutex;
BlockRoom g_keptRooms[2];

BlockRoom TakeKeptRoom(int i) {
  const std::lock_guard<std::mutex> lock(g_keptMutex);
  return std::exchange(g_keptRooms[i], BlockRoom{});
}

void KeepRoom(int i, BlockRoom room) {
  const std::lock_guard<std::mutex> lock(g_keptMutex);
  g_keptRooms[i] = std::move(room);
}

class RowsAhead {
 public:
  RowsAhead(const BlockTurn& turn, const UnitBlockStep* steps, int count, platform::PictureBox& Target,
            platform::HDC& TargetDC, BandWorkers& workers, int threads)
      : turn_(turn),
        plan_(turn.Frame()),
        steps_(steps),
        count_(count),
        target_(Target),
        dc_(TargetDC),
        workers_(workers),
        threads_(threads),
        wide_(plan_.Across()),
        high_(plan_.Down()),
        total_(int64_t{wide_} * high_) {
    for (int i = 0; i < 2; ++i) {
      rounds_[i].pieces = std::make_unique<Piece[]>(static_cast<size_t>(threads));
      rounds_[i].buffer = TakeKeptRoom(i);
    }
  }
  // A round decoded ahead may still be decoding where a failure or the
  // program's end leaves the scan.
  ~RowsAhead() {
    workers_.DropBeside();
    for (int i = 0; i < 2; ++i) KeepRoom(i, std::move(rounds_[i].buffer));
  }
  RowsAhead(const RowsAhead&) = delete;
  RowsAhead& operator=(const RowsAhead&) = delete;

  int32_t Run(int16_t (&pred)[kMaxComponents]) {
    PlainBits scan;
    scan.Enter();
    if (EndOfImage != 0) return 0;
    uint64_t place = scan.Place();
    if (RestartInterval != 0) {
      marks_.unitsPer = RestartInterval;
      marks_.Find(place >> 3);
    } else {
      dataEnd_ = DataEnd(place >> 3);
      bytesPerUnit_ = static_cast<double>(dataEnd_ - (place >> 3)) / static_cast<double>(total_);
    }
    // Rounds one after another from the scan's first unit: each decoded,
    // joined, and its whole rows painted. With three threads or more, the
    // helpers decode the next round meanwhile, where both rounds' blocks fit
    // in kAheadBytes, and paint beside the calling thread once they are
    // done. One helper alone would take a round's whole decode while the
    // calling thread paints alone: the round would take as long as the
    // longer of the two, not half of both.
    if (!Cut(place, 0, false)) return 0;
    int64_t painted = DecodeRound(0, pred);
    int32_t rows = 0;
    for (;;) {
      const int64_t first = int64_t{rows} * wide_;
      const int64_t rowEnd = Settle(first, pred);
      if (rowEnd <= first) break;
      const uint64_t behind = PlaceOf(rowEnd);
      bytesPerUnit_ = static_cast<double>((behind - place) / 8) / static_cast<double>(rowEnd - first);
      place = behind;
      const bool more = rowEnd < total_ && !walkTakesOver_;
      const bool ahead = more && threads_ > 2 && DecodeAhead(place, rowEnd);
      PaintRows(std::max(first, painted), rowEnd);
      PlainBits::ResumeAt(place);
      rows = static_cast<int32_t>(rowEnd / wide_);
      if (!more) break;
      if (ahead) {
        BringInCallerShare(*round_);
        workers_.FinishBeside();
      } else {
        if (!Cut(place, rowEnd, false)) break;
        painted = DecodeRound(rowEnd, pred);
      }
    }
    return rows;
  }

 private:
  // The pieces of one round and their blocks.
  struct Round {
    std::unique_ptr<Piece[]> pieces;  // one a thread
    size_t used = 0;
    int64_t end = 0;  // the unit behind its pieces, as cut
    std::span<uint32_t> rows;  // the box's memory for its rows, to bring in
    BlockRoom buffer;
  };

  Round& Other() { return round_ == &rounds_[0] ? rounds_[1] : rounds_[0]; }

  // Cuts the round from the unit `first` at `place` into pieces, at most
  // one a thread, and lays out their blocks; false where no pieces are
  // worth it, or, while the other round is being painted (the calling
  // thread paints it, so the pieces are one a helper), where both rounds'
  // blocks would not fit in kAheadBytes.
  bool Cut(uint64_t place, int64_t first, bool otherPainted) {
    const bool intervals = marks_.unitsPer != 0;
    const int pieces = otherPainted ? threads_ - 1 : threads_;
    if (!(intervals ? CutIntervalPieces(place, first, pieces) : CutPieces(place, first, pieces))) return false;
    if (!LayOutBlocks(otherPainted)) return false;
    round_->rows = RoundRowsMemory(first);
    return true;
  }

  // Brings in share i of `shares` of the pages of the rows the round
  // paints: their faults, taken by the painting threads at once, would hold
  // them all.
  static void BringInRows(const Round& round, int i, int shares) {
    const std::span<uint32_t> rows = round.rows;
    const size_t from = rows.size() * static_cast<size_t>(i) / static_cast<size_t>(shares);
    const size_t to = rows.size() * static_cast<size_t>(i + 1) / static_cast<size_t>(shares);
    if (to > from) platform::PopulatePages(&rows[from], (to - from) * sizeof rows[0]);
  }

  // Hands the threads the round's pieces' decodes and the bringing in of
  // its rows' pages, beside the calling thread's paint where it is decoded
  // ahead. Ahead, each piece brings in a share first, and the calling
  // thread the last one once it has painted (BringInCallerShare); else the
  // thread whose piece ends first brings in all of them, while the others'
  // pieces, which take longer, are still being decoded.
  void HandRound(bool ahead) {
    Round* round = round_;
    const int pieces = static_cast<int>(round->used);
    auto tasks = [this, round, pieces, ahead](int i) {
      if (i == pieces) return BringInRows(*round, 0, 1);
      if (ahead) BringInRows(*round, i, pieces + 1);
      DecodePiece(round->pieces[static_cast<size_t>(i)]);
    };
    if (ahead) return workers_.StartBeside(pieces, std::move(tasks));
    workers_.Start(pieces + 1, std::move(tasks));
  }

  void DecodePiece(Piece& piece) const {
    if (marks_.unitsPer != 0) return DecodeIntervals(piece, steps_, count_, marks_, total_);
    piece.Decode(steps_, count_);
  }

  // The share of a round decoded ahead that the calling thread brings in.
  static void BringInCallerShare(const Round& round) {
    const int pieces = static_cast<int>(round.used);
    BringInRows(round, pieces, pieces + 1);
  }

  // Decodes the round cut last, from the unit `first`, whose predictors are
  // pred; returns the unit behind the rows it painted meanwhile (first where
  // none). On two threads the calling thread decodes the first piece
  // itself and paints its whole rows while the helper decodes the second:
  // the thread done first goes on working, and the helper joins the paint
  // once its piece is done. Those rows are the ones the join of both pieces
  // paints first: it takes the first piece whole (with restart intervals,
  // as far as it was decoded; without, where the second piece's decode
  // meets the first's the two are one decode).
  int64_t DecodeRound(int64_t first, const int16_t (&pred)[kMaxComponents]) {
    Round* round = round_;
    if (threads_ != 2 || round->used != 2) {
      HandRound(false);
      workers_.Finish();
      return first;
    }
    workers_.StartBeside(1, [this, round](int) {
      BringInRows(*round, 1, 2);
      DecodePiece(round->pieces[1]);
    });
    BringInRows(*round, 0, 2);
    DecodePiece(round->pieces[0]);
    int16_t firstPieceEnds[kMaxComponents];
    std::copy(std::begin(pred), std::end(pred), firstPieceEnds);
    const int64_t rowEnd = Settle(first, firstPieceEnds, 1);
    PaintRows(first, rowEnd);
    workers_.FinishBeside();
    return rowEnd;
  }

  // The round behind the unit `first` at `place`, in the other round's
  // room, handed to the threads to decode beside the rows about to be
  // painted; false where it is not worth it or does not fit, the round
  // painted then still the one cut last.
  bool DecodeAhead(uint64_t place, int64_t first) {
    round_ = &Other();
    if (!Cut(place, first, true)) {
      round_ = &Other();
      return false;
    }
    HandRound(true);
    return true;
  }

  // Joins the round's pieces (its first `pieces` of them) and sets the
  // predictors of the whole rows of units they hold from the unit `first`
  // on, as far as the walk on one thread would paint them; returns the unit
  // behind those rows (first where there are none). pred moves on behind
  // them.
  int64_t Settle(int64_t first, int16_t (&pred)[kMaxComponents], size_t pieces = SIZE_MAX) {
    const int64_t end = marks_.unitsPer != 0 ? JoinIntervals(pieces) : Join(first, pieces);
    int64_t rowEnd = end >= total_ ? total_ : end / wide_ * wide_;
    while (rowEnd > first && !WalkGoesOnAt(rowEnd)) rowEnd -= wide_;
    if (rowEnd <= first) return first;
    SetSpanOffsets(rowEnd, pred);
    return rowEnd;
  }

  // The box's memory for the rows of units from the unit `first` (a row's
  // first) to the round's planned end. None turned a quarter: there the
  // rows are columns of the whole box, and one thread bringing in all of
  // its pages at the first round holds the others up longer than the
  // faults of the first band's paint do.
  std::span<uint32_t> RoundRowsMemory(int64_t first) const {
    if (TurnedAQuarter()) return {};
    const auto firstRow = static_cast<int32_t>(first / wide_);
    const auto endRow = static_cast<int32_t>((round_->end + wide_ - 1) / wide_);
    return FrameRowsMemory(dc_, firstRow * plan_.height, (endRow - firstRow) * plan_.height);
  }

  // Whether the scan's walk on one thread, run through the units before
  // `unit`, would have painted them all and would go on at `unit` as the
  // walk started there does. It stops behind the first unit that leaves the
  // cursor at the end of the file (the plain bits read on into the zeros
  // behind it), and its count of units that leave the cursor where it was
  // starts at 0 only behind one that moved it.
  bool WalkGoesOnAt(int64_t unit) const {
    const int32_t before = PlainBits::FilePosAt(PlaceOf(unit - 1));
    if (unit == total_) return before < FileLen;
    const int32_t behind = PlainBits::FilePosAt(PlaceOf(unit));
    return behind < FileLen && behind != before;
  }

  // The share of a round's bytes in front of piece i of `pieces`. On two
  // threads the calling thread's piece is the smaller: it paints that
  // piece's rows alone while the helper still decodes (DecodeRound).
  double ShareBefore(int i, int pieces) const {
    constexpr double kCallerShare = 0.45;
    if (threads_ == 2 && pieces == 2 && i == 1) return kCallerShare;
    return static_cast<double>(i) / pieces;
  }

  // The pieces of a round, at most maxPieces, from place on: as many units
  // in all as the round's blocks allow, and at least two rows of them, cut
  // where the bytes per unit of the last round say their shares start. Data
  // too sparse for pieces of kMinPieceBytes takes more units a round, and
  // fewer pieces; false where not even two would be worth it.
  bool CutPieces(uint64_t place, int64_t first, int maxPieces) {
    const int64_t left = total_ - first;
    const uint64_t byte = place >> 3;
    if (left <= 0 || byte >= dataEnd_) return false;
    const double bytesPerUnit = std::max(bytesPerUnit_, 1.0 / 64);
    const auto sparseUnits = static_cast<int64_t>(static_cast<double>(threads_ * kMinPieceBytes) / bytesPerUnit);
    int64_t roundUnits = std::max({kRoundBlocks / count_, 2 * int64_t{wide_}, std::min(sparseUnits, kMaxRoundBlocks / count_)});
    roundUnits = std::min(left, roundUnits);
    round_->end = first + roundUnits;
    const double roundBytes = static_cast<double>(roundUnits) * bytesPerUnit;
    const double worth = roundBytes / kMinPieceBytes;
    if (worth < 2) return false;
    const int pieces = static_cast<int>(std::min<double>(maxPieces, worth));
    const auto unitsBefore = [&](int i) {
      return static_cast<int64_t>(static_cast<double>(roundUnits) * ShareBefore(i, pieces));
    };
    size_t used = 0;
    for (int i = 0; i < pieces; ++i) {
      const uint64_t cut = byte + static_cast<uint64_t>(roundBytes * ShareBefore(i, pieces));
      if (i != 0 && cut + static_cast<uint64_t>(kMinPieceBytes) >= dataEnd_) break;
      const uint64_t start = i == 0 ? place : 8 * StartableByte(cut, dataEnd_);
      Piece& piece = round_->pieces[static_cast<size_t>(i)];
      piece.start = start;
      const int64_t pieceUnits = unitsBefore(i + 1) - unitsBefore(i);
      piece.capacity = static_cast<int>(pieceUnits + pieceUnits / 2 + kOverlapUnits);
      piece.MakeRoom(count_);
      // Its tasks of the last round have ended: none reads this meanwhile.
      piece.placesKnown.store(0, std::memory_order_relaxed);
      if (i != 0) {
        round_->pieces[static_cast<size_t>(i - 1)].next = start;
        round_->pieces[static_cast<size_t>(i - 1)].after = &piece;
      }
      used = static_cast<size_t>(i) + 1;
    }
    // The last piece has no next one to meet: it decodes the rest of the
    // round alone.
    Piece& last = round_->pieces[used - 1];
    last.next = UINT64_MAX;
    last.after = nullptr;
    last.capacity = static_cast<int>(roundUnits - unitsBefore(static_cast<int>(used) - 1));
    last.MakeRoom(count_);
    round_->used = used;
    return true;
  }

  // With restart intervals: pieces from place on, the first from the unit
  // `first` (inside an interval or at its start), the others from the start
  // of an interval, as many units in all as the round's blocks allow and at
  // least two rows. False where the intervals are too long for a round.
  bool CutIntervalPieces(uint64_t place, int64_t first, int maxPieces) {
    const int64_t left = total_ - first;
    if (left <= 0) return false;
    const int64_t per = marks_.unitsPer;
    const int64_t roundEnd = first + std::min(left, std::max(kRoundBlocks / count_, 2 * int64_t{wide_}));
    round_->end = roundEnd;
    const int64_t share = std::max<int64_t>(1, (roundEnd - first) / maxPieces);
    // Where the restart markers up to the round's end are known, the pieces
    // share out its bytes, not its units: the time a piece takes goes with
    // its data.
    const uint64_t firstByte = place >> 3;
    const int64_t behindRound = (roundEnd + per - 1) / per;
    const bool bytesKnown = marks_.StartKnown(behindRound);
    const uint64_t roundBytes = bytesKnown ? marks_.StartByte(behindRound) - firstByte : 0;
    size_t used = 0;
    const auto pieces = static_cast<size_t>(maxPieces);
    for (int64_t unit = first; unit < roundEnd && used < pieces; ++used) {
      int64_t end = std::min(roundEnd, (unit + share + per - 1) / per * per);
      if (bytesKnown) {
        const double shareBefore = ShareBefore(static_cast<int>(used) + 1, maxPieces);
        const uint64_t until = firstByte + static_cast<uint64_t>(static_cast<double>(roundBytes) * shareBefore);
        const int64_t byBytes = IntervalStartFrom(unit + 1, until, roundEnd);
        if ((byBytes - unit) * count_ <= kMaxRoundBlocks) end = byBytes;
      }
      if (used + 1 == pieces) end = roundEnd;
      if (unit != first && !marks_.StartKnown(unit / per)) break;
      if ((end - unit) * count_ > kMaxRoundBlocks) return false;
      Piece& piece = round_->pieces[used];
      piece.start = unit == first ? place : 8 * marks_.StartByte(unit / per);
      piece.firstUnit = unit;
      piece.endUnit = end;
      piece.capacity = static_cast<int>(end - unit);
      piece.MakeRoom(count_);
      unit = end;
    }
    round_->used = used;
    return used > 0;
  }

  // The first interval start at or behind the unit `from` whose data
  // starts at or behind byte `until`; roundEnd where none before it does.
  // The markers up to roundEnd are known.
  int64_t IntervalStartFrom(int64_t from, uint64_t until, int64_t roundEnd) const {
    const int64_t per = marks_.unitsPer;
    int64_t unit = (from + per - 1) / per * per;
    while (unit < roundEnd && marks_.StartByte(unit / per) < until) unit += per;
    return std::min(unit, roundEnd);
  }

  // The round's pieces' blocks, one after another in one buffer, which
  // grows where a round needs more: one allocation, on huge pages where it
  // is large, kept for the next scan, its pages first written by the
  // threads that decode its pieces. The other round's buffer gives up its
  // room where both would not fit in kAheadBytes, unless that round is
  // being painted: then false.
  bool LayOutBlocks(bool otherPainted) {
    Round& round = *round_;
    size_t blocks = 0;
    for (size_t i = 0; i < round.used; ++i) blocks += static_cast<size_t>(round.pieces[i].capacity) * count_;
    if (blocks > round.buffer.room) {
      BlockRoom& other = Other().buffer;
      if (platform::LargeAllocationBytes(blocks * sizeof(Block)) +
              platform::LargeAllocationBytes(other.room * sizeof(Block)) >
          kAheadBytes) {
        if (otherPainted) return false;
        other = BlockRoom{};
      }
      round.buffer = BlockRoom{};  // the old room goes before the new one comes
      round.buffer = {platform::AllocateLargeArray<Block>(blocks), blocks};
    }
    Block* next = round.buffer.blocks.get();
    for (size_t i = 0; i < round.used; ++i) {
      round.pieces[i].blocks = next;
      next += static_cast<size_t>(round.pieces[i].capacity) * count_;
    }
    return true;
  }

  // With restart intervals: the pieces in turn, of the round's first `most`,
  // as far as each was decoded whole; returns the unit behind the last one
  // taken. Each piece's first place is where the piece before it ends.
  int64_t JoinIntervals(size_t most) {
    spans_.clear();
    Piece* pieces = round_->pieces.get();
    for (size_t i = 0; i < std::min(round_->used, most); ++i) {
      Piece& piece = pieces[i];
      if (i != 0) piece.places[0] = pieces[i - 1].places[static_cast<size_t>(pieces[i - 1].units)];
      spans_.push_back({&piece, 0, piece.units, piece.firstUnit});
      if (!piece.complete) {
        walkTakesOver_ = piece.endedOffMarker;
        break;
      }
    }
    const Span& last = spans_.back();
    return last.first + last.to;
  }

  // The spans of the pieces whose decodes meet, from the first, of the
  // round's first `most` pieces; returns the unit behind the last.
  int64_t Join(int64_t first, size_t most) {
    spans_.clear();
    Piece* pieces = round_->pieces.get();
    spans_.push_back({&pieces[0], 0, pieces[0].units, first});
    for (size_t i = 1; i < std::min(round_->used, most); ++i) {
      Span& last = spans_.back();
      int at = 0, pieceAt = 0;
      if (!Meet(last, pieces[i], at, pieceAt)) break;
      last.to = at;
      spans_.push_back({&pieces[i], pieceAt, pieces[i].units, last.first + (at - last.from)});
    }
    const Span& last = spans_.back();
    return std::min(total_, last.first + (last.to - last.from));
  }

  // The span and its unit for scan unit `unit`, which the spans hold.
  std::pair<const Span*, int> Locate(int64_t unit) const {
    for (const Span& span : spans_) {
      if (unit < span.first + (span.to - span.from) || &span == &spans_.back()) {
        return {&span, span.from + static_cast<int>(unit - span.first)};
      }
    }
    return {nullptr, 0};
  }

  uint64_t PlaceOf(int64_t unit) const {
    const auto [span, at] = Locate(unit);
    return span->piece->places[static_cast<size_t>(at)];
  }

  // The predictor of block step s of scan unit `unit`, unit `at` of the span.
  int16_t DcOf(const Span& span, int at, int64_t unit, int s) const {
    const int16_t sum = span.piece->dc[static_cast<size_t>(at) * static_cast<size_t>(count_) + static_cast<size_t>(s)];
    return unit < span.restartFrom ? Add16(sum, span.offset[steps_[s].component]) : sum;
  }

  // Each span's constants, from the predictors before its first unit: pred
  // at the round's first, then what the span before leaves. pred moves on
  // to the predictors behind the unit end - 1.
  void SetSpanOffsets(int64_t end, int16_t (&pred)[kMaxComponents]) {
    int lastStep[kMaxComponents];
    std::fill(std::begin(lastStep), std::end(lastStep), -1);
    for (int s = 0; s < count_; ++s) lastStep[steps_[s].component] = s;
    const int64_t per = marks_.unitsPer;
    for (Span& span : spans_) {
      if (span.first >= end) break;
      span.restartFrom = per == 0 ? INT64_MAX : (span.first + per - 1) / per * per;
      for (int c = 0; c < kMaxComponents; ++c) {
        if (lastStep[c] < 0) continue;
        const int16_t before =
            span.from == 0 ? int16_t{0}
                           : span.piece->dc[static_cast<size_t>(span.from - 1) * static_cast<size_t>(count_) +
                                            static_cast<size_t>(lastStep[c])];
        span.offset[c] = Wrap16(int32_t{pred[c]} - int32_t{before});
      }
      const int64_t last = std::min(end, span.first + (span.to - span.from)) - 1;
      if (last < span.first) continue;  // an empty span leaves pred as it was
      const int at = span.from + static_cast<int>(last - span.first);
      for (int c = 0; c < kMaxComponents; ++c) {
        if (lastStep[c] >= 0) pred[c] = DcOf(span, at, last, lastStep[c]);
      }
    }
  }

  // The rows of units from the unit `from` to `to` (row starts), band by band.
  void PaintRows(int64_t from, int64_t to) {
    for (auto row = static_cast<int32_t>(from / wide_); row < to / wide_; ++row) PaintRow(row);
  }

  // One row of units painted by the threads, with the beeps its decode
  // made, then its band's end.
  void PaintRow(int32_t row) {
    const int64_t rowFirst = int64_t{row} * wide_;
    const bool anyBeep =
        std::any_of(spans_.begin(), spans_.end(), [](const Span& span) { return span.piece->anyUnmatched; });
    for (int64_t unit = rowFirst; anyBeep && unit < rowFirst + wide_; ++unit) {
      const auto [span, at] = Locate(unit);
      for (int beeps = span->piece->unmatched[static_cast<size_t>(at)]; beeps > 0; --beeps) platform::Beep();
    }
    BoxPixels box{};
    if (StoreFrameRows(dc_, row * plan_.height, plan_.height, box)) {
      workers_.ForEachRange(wide_, [this, rowFirst, row, &box](int32_t from, int32_t to) {
        for (int32_t ux = from; ux < to; ++ux) PaintUnitAhead(rowFirst + ux, row, box);
      });
    }
    EndBand(target_, dc_);
  }

  void PaintUnitAhead(int64_t unit, int32_t row, const BoxPixels& box) const {
    const auto [span, at] = Locate(unit);
    const Piece& piece = *span->piece;
    Block* blocks = &piece.blocks[static_cast<size_t>(at) * static_cast<size_t>(count_)];
    for (int s = 0; s < count_; ++s) {
      AddDcTerm(blocks[steps_[s].block], *steps_[s].quant, DcOf(*span, at, unit, s));
    }
    const int32_t ux = static_cast<int32_t>(unit - int64_t{row} * wide_);
    PaintUnitInto(turn_, blocks, box, ux * plan_.width, row * plan_.height, piece.flat[static_cast<size_t>(at)] != 0);
  }

  const BlockTurn& turn_;
  const UnitPlan& plan_;
  const UnitBlockStep* steps_;
  const int count_;
  platform::PictureBox& target_;
  platform::HDC& dc_;
  BandWorkers& workers_;
  const int threads_;
  Round rounds_[2];
  Round* round_ = &rounds_[0];  // the one cut last
  std::vector<Span> spans_;
  const int32_t wide_, high_;
  const int64_t total_;
  uint64_t dataEnd_ = 0;
  double bytesPerUnit_ = 0;  // as the data so far averages
  IntervalMarks marks_;      // unitsPer 0 without restart intervals
  // An interval ended off its marker: the threads stop behind it.
  bool walkTakesOver_ = false;
};

}  // namespace

int32_t PaintRowsAhead(const BlockTurn& turn, const UnitBlockStep* steps, int count, platform::PictureBox& Target,
                       platform::HDC& TargetDC, BandWorkers& workers, int threads, int16_t (&pred)[kMaxComponents]) {
  RowsAhead ahead(turn, steps, count, Target, TargetDC, workers, threads);
  return ahead.Run(pred);
}

}  // namespace modJPG
