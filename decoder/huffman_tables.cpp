// DHT: each table becomes a list of canonical codes in the order of the
// segment's symbols, which DecodeHuffman scans bit by bit.
#include "decoder/stages.h"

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

}  // namespace modJPG
