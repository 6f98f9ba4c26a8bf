// Progressive scans: spectral selection (a band Ss..Se of zigzag positions
// per scan) and successive approximation (the top bits of each coefficient
// first, the bit Al later, in refinement scans). Coefficients accumulate in
// the frame store; values wrap in 16 bits like everywhere else.
#include "decoder/progressive_blocks.h"

#include <immintrin.h>

#include <algorithm>

#include "decoder/bit_reader.h"
#include "decoder/for_tests.h"
#include "decoder/huffman_tables.h"
#include "decoder/numeric.h"
#include "decoder/wide_vectors.h"

namespace modJPG {
namespace {

// The coefficient at zigzag position k of the natural order.
int16_t& AtZigZag(Coefficients& c, const uint8_t* natural, int k) { return (&c[0][0])[natural[k]]; }

// Each read goes through the plain bits where they hold 32 bits, else
// through the bit reader itself, exactly as it reads; or, decoding ahead,
// gives 0 and notes that the plain bits ran dry.
template <typename Plain, typename ThroughBitReader>
[[gnu::always_inline]] inline auto Read(PlainBits& bits, Plain plain, ThroughBitReader throughBitReader) {
  if (bits.FillFour() || bits.FillByBytes()) return plain();
  if (t_plainBitsDry != nullptr) {
    *t_plainBitsDry = true;
    return decltype(plain()){};
  }
  bits.Leave();
  const auto value = throughBitReader();
  bits.Enter();
  return value;
}

// The walk's reads start with the end of the image not met; a thread
// decoding ahead leaves the flag to the walk.
void StartReading() {
  if (t_plainBitsDry == nullptr) EndOfImage = 0;
}

// n bits as an unsigned number (end-of-band run lengths), n < 16.
inline int32_t ReadBits(PlainBits& bits, int n) {
  return Read(
      bits, [&] { return bits.RawBits(n); },
      [n] {
        int32_t v = 0;
        for (int i = 0; i < n; ++i) v = v * 2 + GetBit();
        return v;
      });
}

inline int16_t ReadBit(PlainBits& bits) {
  return Read(
      bits, [&] { return static_cast<int16_t>(bits.RawBits(1)); }, [] { return GetBit(); });
}

int16_t ShiftedLeft(int32_t value, int16_t bits) { return Wrap16(value * (int32_t{1} << bits)); }

// The next symbol, or 0 (end of block) once the data has met its end.
inline int16_t NextSymbol(PlainBits& bits, const ProgressiveTable& table) {
  return Read(
      bits, [&] { return static_cast<int16_t>(bits.SymbolOnly(table.entries, *table.fast) & 0xFF); },
      [&table] {
        const int16_t symbol = DecodeHuffman(ACTables.get(), table.number);
        return EndOfImage != 0 ? int16_t{0} : static_cast<int16_t>(symbol & 0xFF);
      });
}

// Hands the next symbol, as NextSymbol gives it, to body(symbol, behind),
// where behind(n) reads the bits behind it (n < 16, at most 16 in all): from
// the 32 bits at hand where the symbol came from the plain bits, else as
// ReadBits does.
template <typename Body>
[[gnu::always_inline]] inline auto OnNextSymbol(PlainBits& bits, const ProgressiveTable& table, Body body) {
  if (bits.FillFour() || bits.FillByBytes()) {
    const auto symbol = static_cast<int16_t>(bits.SymbolOnly(table.entries, *table.fast) & 0xFF);
    return body(symbol, [&bits](int n) { return bits.BitsBehindSymbol(n); });
  }
  return body(NextSymbol(bits, table), [&bits](int n) { return ReadBits(bits, n); });
}

// Zigzag positions [from, to) as bits; none where from >= to.
uint64_t Positions(int from, int to) {
  if (from >= to || from >= 64) return 0;
  const uint64_t below = to >= 64 ? ~uint64_t{0} : (uint64_t{1} << to) - 1;
  return below & (~uint64_t{0} << std::max(from, 0));
}

// Set bits, without the processor's instruction for it (not in every x86-64).
int CountOnes(uint64_t v) {
  v -= (v >> 1) & 0x5555555555555555u;
  v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((v * 0x0101010101010101u) >> 56);
}

// A refinement bit for each coefficient already non-zero at the positions,
// in zigzag order, read up to 15 at a time: a 1 moves the coefficient one
// step of the current bit further from zero.
void RefineAll(PlainBits& bits, Coefficients& c, uint64_t positions, int16_t bit) {
  const uint8_t* natural = ZigZagNatural.get();
  while (positions != 0) {
    const int n = std::min(CountOnes(positions), 15);
    const int32_t read = ReadBits(bits, n);
    for (int i = n - 1; i >= 0; --i, positions &= positions - 1) {
      int16_t& coefficient = AtZigZag(c, natural, __builtin_ctzll(positions));
      // Without a branch: the bits read are as likely 0 as 1.
      const int away = ((read >> i) & 1) & static_cast<int>((coefficient & bit) == 0);
      const int16_t step = coefficient >= 0 ? bit : static_cast<int16_t>(-bit);
      coefficient = Add16(coefficient, static_cast<int16_t>(step & -away));
    }
  }
}

// Where a block's zero flags stand once its rows are packed to bytes in
// two 256-bit vectors, rows 0 to 3 and 4 to 7: each 16-byte piece holds two
// rows of one vector's half, rows r and r + 2 (r = 0, 1, 4, 5), r's first.
// For each half of the zigzag order (positions 0 to 31, 32 to 63) and each
// piece, pshufb's index of every position: its flag's byte in the piece
// (both halves of the vector hold the piece), or 0x80 where the flag lies in
// another piece.
struct ZigZagShuffles {
  alignas(32) uint8_t index[2][4][32];
};

ZigZagShuffles MakeZigZagShuffles() {
  ZigZagShuffles shuffles{};
  for (int k = 0; k < 64; ++k) {
    const int natural = ZigZagNatural[k], row = natural >> 3;
    const int piece = (row & 1) + 2 * (row >> 2), byte = ((row >> 1) & 1) * 8 + (natural & 7);
    for (int p = 0; p < 4; ++p) shuffles.index[k >> 5][p][k & 31] = p == piece ? static_cast<uint8_t>(byte) : 0x80;
  }
  return shuffles;
}

// -1 for each zero coefficient of rows row and row + 1.
[[gnu::always_inline, gnu::target("avx2")]] inline __m256i ZerosOfRows(const Coefficients& c, int row) {
  return _mm256_cmpeq_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c[row])), _mm256_setzero_si256());
}

[[gnu::target("avx2")]] uint64_t NonZeroInZigZagWide(const Coefficients& c) {
  static const ZigZagShuffles shuffles = MakeZigZagShuffles();
  const __m256i upper = _mm256_packs_epi16(ZerosOfRows(c, 0), ZerosOfRows(c, 2));
  const __m256i lower = _mm256_packs_epi16(ZerosOfRows(c, 4), ZerosOfRows(c, 6));
  const __m256i pieces[4] = {_mm256_permute4x64_epi64(upper, 0x44), _mm256_permute4x64_epi64(upper, 0xEE),
                             _mm256_permute4x64_epi64(lower, 0x44), _mm256_permute4x64_epi64(lower, 0xEE)};
  uint64_t zero = 0;
  for (int half = 0; half < 2; ++half) {
    __m256i flags = _mm256_setzero_si256();
    for (int p = 0; p < 4; ++p) {
      const __m256i index = _mm256_load_si256(reinterpret_cast<const __m256i*>(shuffles.index[half][p]));
      flags = _mm256_or_si256(flags, _mm256_shuffle_epi8(pieces[p], index));
    }
    zero |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(flags))} << (32 * half);
  }
  return ~zero;
}

}  // namespace

uint64_t NonZeroInZigZag(const Coefficients& c) {
  if (WideVectors()) return NonZeroInZigZagWide(c);
  uint64_t natural = NonZeroCoefficients(c);
  uint64_t zigzag = 0;
  for (; natural != 0; natural &= natural - 1) zigzag |= uint64_t{1} << ZigZagOfNatural[__builtin_ctzll(natural)];
  return zigzag;
}

namespace {

void DecodeDcFirst(PlainBits& bits, Coefficients& c, const ProgressiveBand& band, const ProgressiveTable& table,
                   int16_t& dcPred) {
  StartReading();
  const int16_t difference = Read(
      bits, [&] { return bits.SymbolAndExtra<true>(table.entries, *table.fast).value; },
      [&table] { return ReceiveExtend(static_cast<uint8_t>(DecodeHuffman(DCTables.get(), table.number) & 0xFF)); });
  dcPred = Add16(dcPred, difference);
  c[0][0] = ShiftedLeft(dcPred, band.al);
}

void DecodeDcRefine(PlainBits& bits, Coefficients& c, const ProgressiveBand& band) {
  // Without a branch: the bit is as likely 0 as 1.
  c[0][0] = static_cast<int16_t>(c[0][0] | ShiftedLeft(ReadBit(bits), band.al));
}

// Run/size symbols as in a sequential block, over Ss..Se only; a size of 0
// with a run below 15 starts an end-of-band run of 2^run + more bits blocks.
void DecodeAcFirst(PlainBits& bits, Coefficients& c, const ProgressiveBand& band, const ProgressiveTable& table,
                   int32_t& eobRun) {
  if (eobRun > 0) {
    --eobRun;
    return;
  }
  StartReading();
  // Held here: a store of a coefficient could be taken to change the band.
  const int last = band.se;
  const int16_t al = band.al;
  const uint8_t* natural = ZigZagNatural.get();
  for (int k = band.ss; k <= last; ++k) {
    const bool endOfBand = OnNextSymbol(bits, table, [&](int16_t symbol, auto behind) {
      const int run = symbol >> 4, size = symbol & 15;
      if (size == 0 && run != 15) {
        eobRun = (1 << run) - 1 + behind(run);
        return true;
      }
      k += run;
      // Sixteen zeros, or a run past the band: no value is read.
      if (size != 0 && k <= last) AtZigZag(c, natural, k) = ShiftedLeft(PlainBits::ExtendBits(behind(size), size), al);
      return false;
    });
    if (endOfBand) return;
  }
}

// Each symbol places one new coefficient of magnitude 2^Al after `run`
// positions that are still zero; coefficients already non-zero on the way
// take one refinement bit each. An end-of-band run refines the rest of the
// band in this block and the next run - 1 blocks. Positions are visited in
// order and each once, so the coefficients found non-zero at the start say
// which take a bit.
void DecodeAcRefine(PlainBits& bits, Coefficients& c, const ProgressiveBand& band, const ProgressiveTable& table,
                    int32_t& eobRun) {
  const int16_t bit = ShiftedLeft(1, band.al);
  const int last = band.se;  // held here, as in DecodeAcFirst
  const uint64_t inBand = Positions(band.ss, last + 1);
  const uint64_t nonZero = NonZeroInZigZag(c) & inBand;
  const uint64_t zerosInBand = ~nonZero & inBand;
  const uint8_t* natural = ZigZagNatural.get();
  int k = band.ss;
  StartReading();
  if (eobRun == 0) {
    while (k <= last) {
      int16_t value = 0;
      int run = 0;
      const bool endOfBand = OnNextSymbol(bits, table, [&](int16_t symbol, auto behind) {
        run = symbol >> 4;
        if ((symbol & 15) != 0) {
          value = behind(1) != 0 ? bit : static_cast<int16_t>(-bit);
        } else if (run != 15) {
          eobRun = (1 << run) + behind(run);
          return true;
        }
        return false;
      });
      if (endOfBand) break;
      // The zero position the run ends on, or past the band (k <= last < 64).
      const uint64_t fromK = ~uint64_t{0} << k;
      uint64_t zeros = zerosInBand & fromK;
      // Without a branch for the runs of most symbols, 0 to 2: a loop's end
      // would be mispredicted for a third of them.
      zeros &= (zeros - 1) | (run >= 1 ? 0 : ~uint64_t{0});
      zeros &= (zeros - 1) | (run >= 2 ? 0 : ~uint64_t{0});
      for (int i = 2; i < run && zeros != 0; ++i) zeros &= zeros - 1;
      const int at = zeros != 0 ? __builtin_ctzll(zeros) : last + 1;
      // Most symbols pass over no coefficient that is already non-zero.
      const uint64_t passed = nonZero & fromK & (at < 64 ? (uint64_t{1} << at) - 1 : ~uint64_t{0});
      if (passed != 0) RefineAll(bits, c, passed, bit);
      if (at <= last) AtZigZag(c, natural, at) = value;
      k = at + 1;
    }
  }
  if (eobRun > 0) {
    RefineAll(bits, c, nonZero & Positions(k, 64), bit);
    --eobRun;
  }
}

// -1 in each lane where the block's coefficient fails the test for the
// scan, among the band's lanes.
__m128i FailingLanes(const Coefficients& c, int row, const ProgressiveBand& band, const BandLanes& lanes) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c[row]));
  const __m128i inBand = _mm_load_si128(reinterpret_cast<const __m128i*>(&lanes.lane[row * 8]));
  if (band.ah == 0) return _mm_andnot_si128(_mm_cmpeq_epi16(v, _mm_setzero_si128()), inBand);
  const int bit = 1 << band.al;
  const __m128i set = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<int16_t>(bit))),
                                      _mm_set1_epi16(static_cast<int16_t>(bit)));
  const __m128i tooHigh = _mm_cmpgt_epi16(v, _mm_set1_epi16(static_cast<int16_t>(INT16_MAX - bit)));
  const __m128i tooLow = _mm_cmplt_epi16(v, _mm_set1_epi16(static_cast<int16_t>(INT16_MIN + bit)));
  return _mm_and_si128(_mm_or_si128(set, _mm_or_si128(tooHigh, tooLow)), inBand);
}

}  // namespace

constinit thread_local bool* t_plainBitsDry = nullptr;

void DecodeProgressiveBlock(PlainBits& bits, Coefficients& c, const ProgressiveBand& band,
                            const ProgressiveTable& table, int16_t& dcPred, int32_t& eobRun) {
  if (band.ss == 0) {
    band.ah == 0 ? DecodeDcFirst(bits, c, band, table, dcPred) : DecodeDcRefine(bits, c, band);
  } else {
    band.ah == 0 ? DecodeAcFirst(bits, c, band, table, eobRun) : DecodeAcRefine(bits, c, band, table, eobRun);
  }
}

uint64_t BandPositions(const ProgressiveBand& band) { return Positions(band.ss, band.se + 1); }

BandLanes LanesOf(const ProgressiveBand& band) {
  BandLanes lanes{};
  for (int k = std::max<int>(band.ss, 1); k <= std::min<int>(band.se, 63); ++k) lanes.lane[ZigZagNatural[k]] = -1;
  return lanes;
}

bool BlockTakesBack(const Coefficients& c, const ProgressiveBand& band, const BandLanes& lanes) {
  if (band.ss == 0) return (c[0][0] & (band.ah == 0 ? 0xFFFF : 1 << band.al)) == 0;
  __m128i failing = _mm_setzero_si128();
  for (int row = 0; row < 8; ++row) failing = _mm_or_si128(failing, FailingLanes(c, row, band, lanes));
  return _mm_movemask_epi8(failing) == 0;
}

void TakeBackBlock(Coefficients& c, const ProgressiveBand& band, const BandLanes& lanes) {
  if (band.ss == 0) {
    c[0][0] = band.ah == 0 ? int16_t{0} : static_cast<int16_t>(c[0][0] & ~(1 << band.al));
    return;
  }
  const __m128i bit = _mm_set1_epi16(static_cast<int16_t>(1 << band.al));
  for (int row = 0; row < 8; ++row) {
    __m128i* at = reinterpret_cast<__m128i*>(c[row]);
    const __m128i v = _mm_loadu_si128(at);
    const __m128i inBand = _mm_load_si128(reinterpret_cast<const __m128i*>(&lanes.lane[row * 8]));
    if (band.ah == 0) {
      _mm_storeu_si128(at, _mm_andnot_si128(inBand, v));
      continue;
    }
    // A refined coefficient moved one step of the bit away from 0: back
    // towards it, where the bit is set.
    const __m128i moved = _mm_and_si128(_mm_cmpeq_epi16(_mm_and_si128(v, bit), bit), inBand);
    const __m128i positive = _mm_cmpgt_epi16(v, _mm_setzero_si128());
    const __m128i step = _mm_sub_epi16(_mm_and_si128(positive, bit), _mm_andnot_si128(positive, bit));
    _mm_storeu_si128(at, _mm_sub_epi16(v, _mm_and_si128(moved, step)));
  }
}

}  // namespace modJPG
