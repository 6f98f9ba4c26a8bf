#include "decoder/markers.h"

#include <string>

#include "decoder/byte_source.h"
#include "decoder/exif.h"
#include "decoder/frame_store.h"
#include "decoder/huffman_tables.h"
#include "decoder/later_scans.h"
#include "decoder/segments.h"
#include "platform/host.h"

namespace modJPG {

void ShowError(const std::string& text) { platform::MsgBox(text, platform::MsgIcon::Critical, "Error"); }

namespace {

// A reader's 0 ends the decode with its message.
Next Check(int16_t result, const char* message) {
  if (result != 0) return Next::Walk;
  ShowError(message);
  return Next::End;
}

// Steps over a segment by its length field, which counts its own two bytes.
// A length that runs past the end of the data ends the walk there.
Next StepOverSegment() {
  const int32_t length = ReadWord();
  FilePos += length - 2;
  return Next::Walk;
}

// DRI: the restart interval in units stands behind the length field. No
// scan decoded ahead lies behind a DRI, and the interval is read as they
// are decoded: where the walk meets one with scans still ahead, the file
// went otherwise, and they are taken back first.
Next ReadDRI() {
  if (Store && Store->later) Store->later->TakeBackAll();
  const int32_t start = FilePos;
  const int32_t length = ReadWord();
  RestartInterval = ReadWord();
  FilePos = start + length;
  return Next::Walk;
}

// APP1 may be EXIF, whose orientation tag says how to turn the picture; the
// segment is stepped over whole in any case. A picture already laid out
// stays as it was turned: its later scans, and the paints from the store,
// go to the same pixels.
Next ReadApp1() {
  const int32_t start = FilePos;
  const int32_t length = ReadWord();
  FilePos = start;
  const int16_t orientation = ReadExifOrientation();
  if (orientation >= 1 && orientation <= 8) (FrameLaidOut ? NextOrientation : Orientation) = orientation;
  FilePos = start + length;
  return Next::Walk;
}

// APP14 "Adobe" carries the colour transform in its twelfth byte behind the
// length field; the segment is stepped over whole in any case.
Next ReadApp14() {
  const int32_t start = FilePos;
  const int32_t length = ReadWord();
  const char adobe[] = "Adobe";
  bool isAdobe = length >= 14;
  for (int i = 0; i < 5 && isAdobe; ++i) isAdobe = ReadByte() == adobe[i];
  if (isAdobe) {
    FilePos = start + 2 + 11;
    AdobeTransform = ReadByte();
  }
  FilePos = start + length;
  return Next::Walk;
}

// The tables a scan reads must have been defined in this decode: a
// sequential scan's DC and AC tables, a progressive first DC scan's DC
// tables, an AC scan's AC table (refining DC reads none); and the frame's
// quantization tables for its components.
bool ScanTablesDefined() {
  const bool needsDc = !FrameProgressive || (ScanSs == 0 && ScanAh == 0);
  const bool needsAc = !FrameProgressive || ScanSs != 0;
  for (int16_t i = 0; i < ScanComponents; ++i) {
    const ScanSelector& c = ScanSelectors[i];
    if ((needsDc && !Defined->dc[c.Td]) || (needsAc && !Defined->ac[c.Ta])) return false;
    if (!Defined->quant[FrameComponents[c.Frame].Tq]) return false;
  }
  return true;
}

// A progressive scan codes DC alone, for any components, or one band of AC
// positions of one component; bit positions stay within a 16-bit value.
bool ProgressiveScanValid() {
  if (!FrameProgressive) return true;
  if (ScanAh > 13 || ScanAl > 13) return false;
  if (ScanSs == 0) return ScanSe == 0;
  return ScanComponents == 1 && ScanSs <= ScanSe && ScanSe <= 63;
}

// An interleaved scan holds distinct frame components in at most ten blocks
// per unit.
bool InterleavedScanFits(bool& tooManyBlocks) {
  tooManyBlocks = false;
  if (ScanComponents == 1) return true;
  bool seen[kMaxComponents] = {};
  int blocks = 0;
  for (int16_t i = 0; i < ScanComponents; ++i) {
    const int16_t f = ScanSelectors[i].Frame;
    if (seen[f]) return false;
    seen[f] = true;
    blocks += FrameComponents[f].H * FrameComponents[f].V;
  }
  tooManyBlocks = blocks > kMaxUnitBlocks;
  return !tooManyBlocks;
}

Next ReadScanHeader() {
  if (ReadSOS() == 0) return Check(0, "Error getting SOS marker.");
  if (const char* fault = ScanHeaderFault()) return Check(0, fault);
  EndOfImage = 0;
  return Next::Scan;
}

// A frame is painted with units laid out from each component's own sampling
// factors, so each must divide the largest.
bool SamplingSupported() {
  const int16_t hMax = MaxH(), vMax = MaxV();
  for (int16_t i = 0; i < KnownComponents(); ++i) {
    if (hMax % FrameComponents[i].H != 0 || vMax % FrameComponents[i].V != 0) return false;
  }
  return true;
}

// A new frame starts with no stored coefficients. A height of 0 stands for
// one that a DNL segment gives after the first scan.
Next ReadFrameHeader(bool progressive, const char* message) {
  if (ReadSOF() == 0) return Check(0, message);
  if (ImgWidth == 0) return Check(0, "The image has a width of 0 pixels.");
  if (ImgHeight == 0) return Check(0, "The image's height is 0: a DNL marker gives it, which is not supported.");
  if (!SamplingSupported()) return Check(0, "Sampling Factors Not Supported.");
  FrameProgressive = progressive;
  Store.reset();
  if (NextOrientation != 0) Orientation = NextOrientation;
  NextOrientation = 0;
  FrameLaidOut = false;
  return Next::Walk;
}

// Markers that stand alone, without a length field: TEM, RST0..RST7, SOI, EOI.
bool IsStandalone(int16_t code) { return code == 0x01 || (code >= 0xD0 && code <= 0xD9); }

Next ActOnMarker(int16_t code) {
  switch (code) {
    case 0xC0: return ReadFrameHeader(false, "Error getting Start Of Frame 0 Marker.");
    case 0xC1: return ReadFrameHeader(false, "Error getting Start Of Frame 1 Marker.");
    case 0xC2: return ReadFrameHeader(true, "Error getting Start Of Frame 2 Marker.");
    case 0xC3: return Check(0, "Lossless JPEG Not Supported.");
    case 0xC4: return Check(ReadDHT(), "Error getting Huffman tables.");
    case 0xC5: case 0xC6: case 0xC7: return Check(0, "Hierarchical JPEG Not Supported.");
    case 0xC9: case 0xCA: case 0xCB: case 0xCC: case 0xCD: case 0xCE: case 0xCF:
      return Check(0, "Arithmetic Coding Not Supported.");
    case 0xDA: return ReadScanHeader();
    case 0xDB: return Check(ReadDQT(QuantTables.get()), "Error getting quantization tables.");
    case 0xDD: return ReadDRI();
    case 0xF7: case 0xF8: return Check(0, "JPEG-LS Not Supported.");  // its frame, its parameters
    case 0xD9: return Next::EndOfImage;  // what follows is not this image's
    case 0xE1: return ReadApp1();
    case 0xEE: return ReadApp14();
    default: return IsStandalone(code) ? Next::Walk : StepOverSegment();
  }
}

}  // namespace

const char* ScanHeaderFault() {
  bool tooManyBlocks = false;
  if (!InterleavedScanFits(tooManyBlocks)) return tooManyBlocks ? "Sampling Factors Not Supported." : "Unexpected file format.";
  if (!ProgressiveScanValid() || !ScanTablesDefined()) return "Unexpected file format.";
  return nullptr;
}

Next WalkMarkers() {
  do {
    if (ReadByte() == 0xFF) {
      int16_t code = ReadByte();
      while (code == 0xFF) code = ReadByte();
      if (code >= 0xC0) {
        const Next next = ActOnMarker(code);
        if (next != Next::Walk) return next;
      }
    }
  } while (FilePos < FileLen);
  return Next::OutOfData;
}

}  // namespace modJPG
