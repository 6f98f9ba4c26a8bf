// DHT: each table becomes a list of canonical codes in the order of the
// segment's symbols, which DecodeHuffman scans bit by bit.
#include "decoder/huffman_tables.h"

#include <algorithm>

#include "decoder/bit_reader.h"

namespace modJPG {

// Codes are given out per length in order, the running code doubling after
// each length (also an empty one). Counts L2 = 2, L3 = 1 with symbols 5, 6, 7
// give 00 -> 5, 01 -> 6, 100 -> 7. Refuses a table number outside the store
// and more than 256 symbols. A segment of length 2 holds no table.
int16_t ReadDHT() {
  const int32_t length = ReadWord();
  if (length == 2) return 1;
  int32_t count = 2;
  do {
    const int16_t classAndTable = ReadByte();
    const bool isAc = (classAndTable & 0x10) != 0;
    const int table = classAndTable & 0x0F;
    if (table >= kTableSlots) return 0;
    int16_t lengths[16];
    int32_t symbols = 0;
    for (int16_t& codes : lengths) {
      codes = ReadByte();
      symbols += codes;
    }
    if (symbols > 256) return 0;
    count += 17 + symbols;
    HuffEntry* entries = isAc ? ACTables[table] : DCTables[table];
    for (int32_t e = 0; e < symbols; ++e) entries[e].Value = ReadByte();
    int32_t code = 0;
    int32_t e = 0;
    for (int16_t bits = 1; bits <= 16; ++bits) {
      for (int16_t i = 0; i < lengths[bits - 1]; ++i, ++e, ++code) {
        entries[e].Code = code;
        entries[e].Length = bits;
      }
      code *= 2;
    }
    (isAc ? Defined->ac : Defined->dc)[table] = true;
    (isAc ? Defined->acFastStale : Defined->dcFastStale)[table] = true;
  } while (count < length);
  return 1;
}

namespace {

// Scans the table's list from entry 0: the first entry of this length and
// code matches; the first longer entry ends the scan.
const HuffEntry* FindCode(const HuffEntry* entries, int32_t code, int16_t length) {
  for (int e = 0; e < 256; ++e) {
    if (entries[e].Length > length) return nullptr;
    if (entries[e].Length == length && entries[e].Code == code) return &entries[e];
  }
  return nullptr;
}

// The entries of one length that the scan can reach, and whether they stand
// together with consecutive codes.
CodeRun RunOf(const HuffEntry* entries, int16_t length) {
  CodeRun run{0, 0, 0, true};
  for (int e = 0; e < 256 && entries[e].Length <= length; ++e) {
    if (entries[e].Length != length) continue;
    if (run.count == 0) {
      run.first = static_cast<int16_t>(e);
      run.firstCode = entries[e].Code;
    } else if (e != run.first + run.count || entries[e].Code != run.firstCode + run.count) {
      run.canonical = false;
    }
    ++run.count;
  }
  return run;
}

}  // namespace

const HuffEntry* MatchCode(const HuffEntry* entries, const FastTable& fast, int32_t code, int16_t length) {
  const CodeRun& run = fast.runs[length];
  if (!run.canonical) return FindCode(entries, code, length);
  const uint32_t at = static_cast<uint32_t>(code) - static_cast<uint32_t>(run.firstCode);
  return at < static_cast<uint32_t>(run.count) ? &entries[run.first + at] : nullptr;
}

// What FindCode finds for each next kFastBits bits, the shortest length
// first, in one pass over the list per length: a DHT segment can hold
// thousands of tables, so each must cost some thousand steps, not 256 scans
// per length.
void BuildFastCodes(const HuffEntry* entries, FastTable& table, bool dc) {
  for (int16_t length = 1; length <= 16; ++length) table.runs[length] = RunOf(entries, length);
  FastCode* fast = table.next;
  constexpr int kEntries = 1 << kFastBits;
  std::fill(fast, fast + kEntries, FastCode{});
  // Shorter codes overwrite longer ones; of two entries with the same code
  // and length the first is kept.
  for (int16_t length = kFastBits; length >= 1; --length) {
    const int shift = kFastBits - length;
    for (int e = 0; e < 256 && entries[e].Length <= length; ++e) {
      const int32_t code = entries[e].Code;
      if (entries[e].Length != length || code < 0 || code >= (1 << length)) continue;
      if (fast[code << shift].Length() == length) continue;
      std::fill(fast + (code << shift), fast + ((code + 1) << shift), FastCode::Of(length, entries[e].Value));
    }
  }
  for (int next = 0; next < kEntries; ++next) {
    FastCode& code = fast[next];
    const int size = dc ? std::min<int>(code.value, 16) : code.value & 0x0F;
    const int length = code.Length();
    if (length == 0 || length + size > kFastBits) continue;
    const int32_t extra = (next >> (kFastBits - length - size)) & ((1 << size) - 1);
    code = FastCode::Of(length, code.value, length + size, PlainBits::ExtendBits(extra, size));
  }
}

void BuildStaleFastCodes() {
  for (int table = 0; table < kTableSlots; ++table) {
    if (Defined->dcFastStale[table]) BuildFastCodes(DCTables[table], DCFast[table], true);
    if (Defined->acFastStale[table]) BuildFastCodes(ACTables[table], ACFast[table], false);
    Defined->dcFastStale[table] = Defined->acFastStale[table] = false;
  }
}

}  // namespace modJPG
