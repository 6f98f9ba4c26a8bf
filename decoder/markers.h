// The marker walk: the file scanned marker by marker, each segment handed
// to its reader, until a scan is accepted, a message ends the decode, or the
// image or the data ends.
#pragma once

#include <string>

namespace modJPG {

// A message box titled "Error" with the critical icon: every message of a
// decode, the failure handler's included.
void ShowError(const std::string& text);

// What the walk does next: go on, decode a scan, stop at the end of the
// image (EOI), stop where the data runs out first, or stop after a message.
enum class Next { Walk, Scan, EndOfImage, OutOfData, End };

// The marker loop of one pass. Between segments it walks byte by byte to the
// next 0xFF; a run of 0xFF bytes is fill before the marker code. Codes below
// 0xC0 (among them a stuffed 0x00) are no markers. A message has been shown
// where it returns Next::End.
Next WalkMarkers();

// The scan header just read (ReadSOS): null where its scan is decoded, else
// the message that ends the decode.
const char* ScanHeaderFault();

}  // namespace modJPG
