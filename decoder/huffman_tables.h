// Huffman tables: DHT segments into lists of canonical codes, which
// DecodeHuffman scans bit by bit, and, before a scan, the fast codes by
// which the plain bits look symbols up.
#pragma once

#include <cstdint>

#include "decoder/modjpg_state.h"

namespace modJPG {

// Returns 1 for success and 0 for a table the store cannot hold.
int16_t ReadDHT();

// Fills a table's fast codes from its entry list; a DC symbol's low 8 bits
// count its extra bits, an AC symbol's low 4.
void BuildFastCodes(const HuffEntry* entries, FastTable& fast, bool dc);
// Builds the fast codes of every table defined since they were last built:
// before a scan is decoded, so that a segment of thousands of tables costs
// no more than the tables a scan uses.
void BuildStaleFastCodes();
// DecodeHuffman's match for a code of the given length, or nullptr.
const HuffEntry* MatchCode(const HuffEntry* entries, const FastTable& fast, int32_t code, int16_t length);

}  // namespace modJPG
