// LoadJPG: makes the decode's arrays, loads the file whole, checks the
// start-of-image marker, then walks the file marker by marker in passes, each
// pass ending in a scan, and releases everything on the one way out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "decoder/frame_store.h"
#include "decoder/limits.h"
#include "decoder/painting.h"
#include "decoder/stages.h"
#include "platform/host.h"

namespace modJPG {
namespace {

// The buffer holds FileLen + kZeroTail bytes and FilePos is 32-bit signed, so
// a file must stay clear of 2 GiB.
constexpr int64_t kMaxFileLen = INT32_MAX - 2 * 65536;

// What the walk does next: go on, decode a scan, stop at the end of the
// image (EOI), stop where the data runs out first, or stop after a message.
enum class Next { Walk, Scan, EndOfImage, OutOfData, End };

void ShowError(const std::string& text) { platform::MsgBox(text, platform::MsgIcon::Critical, "Error"); }

// A reader's 0 ends the decode with its message.
Next Check(int16_t result, const char* message) {
  if (result != 0) return Next::Walk;
  ShowError(message);
  return Next::End;
}

[[noreturn]] void FailWithErrno(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Owns the descriptor so that every way out closes the file.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path) {
    // O_NONBLOCK: a FIFO at the path must not keep the open waiting.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) FailWithErrno(path.empty() ? "No file name" : "Cannot open the file");
  }
  ~ReadOnlyFile() { ::close(fd_); }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  int64_t Length() const {
    struct stat info{};
    if (::fstat(fd_, &info) != 0) FailWithErrno("Cannot read the file's length");
    if (S_ISDIR(info.st_mode)) throw std::runtime_error("The path names a folder, not a file");
    if (!S_ISREG(info.st_mode)) throw std::runtime_error("The path names no ordinary file");
    return static_cast<int64_t>(info.st_size);
  }

  void ReadAll(uint8_t* into, int64_t length) const {
    int64_t done = 0;
    while (done < length) {
      const ssize_t got = ::read(fd_, into + done, static_cast<size_t>(length - done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) FailWithErrno("Cannot read the file");
      if (got == 0) throw std::runtime_error("The file ended before its length");
      done += got;
    }
  }

 private:
  int fd_ = -1;
};

// Loads the whole file into FileBytes with kZeroTail zeros behind it. Returns
// false for an empty file, which ends the decode without a message.
bool LoadFile(const std::string& Path) {
  const ReadOnlyFile file(Path);
  const int64_t length = file.Length();
  if (length == 0) return false;
  if (length > kMaxFileLen) {
    throw std::runtime_error("The file is too large (" + std::to_string(length) + " bytes; the limit is " +
                             std::to_string(kMaxFileLen) + " bytes)");
  }
  FileLen = static_cast<int32_t>(length);
  FileBytes = std::make_unique<uint8_t[]>(static_cast<size_t>(FileLen) + kZeroTail);
  file.ReadAll(FileBytes.get(), length);
  FilePos = 0;
  return true;
}

// Steps over a segment by its length field, which counts its own two bytes.
// A length that runs past the end of the data ends the walk there.
Next StepOverSegment() {
  const int32_t length = ReadWord();
  FilePos += length - 2;
  return Next::Walk;
}

// DRI: the restart interval in units stands behind the length field.
Next ReadDRI() {
  const int32_t start = FilePos;
  const int32_t length = ReadWord();
  RestartInterval = ReadWord();
  FilePos = start + length;
  return Next::Walk;
}

// APP1 may be EXIF, whose orientation tag says how to turn the picture; the
// segment is stepped over whole in any case.
Next ReadApp1() {
  const int32_t start = FilePos;
  const int32_t length = ReadWord();
  FilePos = start;
  const int16_t orientation = ReadExifOrientation();
  if (orientation >= 1 && orientation <= 8) Orientation = orientation;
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
    const ScanComponent& c = ScanComps[i];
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
    const int16_t f = ScanComps[i].Frame;
    if (seen[f]) return false;
    seen[f] = true;
    blocks += FrameComponents[f].H * FrameComponents[f].V;
  }
  tooManyBlocks = blocks > kMaxUnitBlocks;
  return !tooManyBlocks;
}

Next ReadScanHeader() {
  if (ReadSOS() == 0) return Check(0, "Error getting SOS marker.");
  bool tooManyBlocks = false;
  if (!InterleavedScanFits(tooManyBlocks)) {
    return Check(0, tooManyBlocks ? "Sampling Factors Not Supported." : "Unexpected file format.");
  }
  if (!ProgressiveScanValid() || !ScanTablesDefined()) return Check(0, "Unexpected file format.");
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

// The marker loop of one pass. Between segments it walks byte by byte to the
// next 0xFF; a run of 0xFF bytes is fill before the marker code. Codes below
// 0xC0 (among them a stuffed 0x00) are no markers. Ends on an accepted scan,
// a message, or the end of the data.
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

// A sequential scan that holds every component of a one- or three-component
// frame is painted as it is decoded; any other goes through the frame store.
// False when the frame's cap of scans has been reached.
bool RunScan(platform::PictureBox& Target, platform::HDC& TargetDC) {
  BuildStaleFastCodes();
  if (ScanNeedsStore()) return DecodeScanToStore(Target, TargetDC);
  PaintScan(Target, TargetDC);
  return true;
}

void Decode(const std::string& Path, platform::PictureBox& Target) {
  MakeArrays();
  BuildTables();
  AdobeTransform = -1;
  Orientation = 1;
  RestartInterval = 0;
  platform::HDC TargetDC = Target.hdc();
  if (!LoadFile(Path)) return;
  if (CheckSOI() == 0) {
    ShowError("This is not a valid JPEG/JFIF image.");
    return;
  }
  // The data ends early where a scan or the walk runs out of it, or a scan
  // meets the end of the image, before the walk reaches EOI.
  bool endedEarly = true;
  for (;;) {
    const Next next = WalkMarkers();
    if (next == Next::End) return;
    endedEarly = next != Next::EndOfImage;
    if (next != Next::Scan || !RunScan(Target, TargetDC) || ImageEnded || FilePos >= FileLen) break;
  }
  FinishStoredFrame(Target, TargetDC, endedEarly);
}

}  // namespace

void MakeArrays() {
  UnitBlocks = std::make_unique<Block[]>(kMaxFrameUnitBlocks);
  QuantTables = std::make_unique<int16_t[][8][8]>(kTableSlots);
  DCTables = std::make_unique<HuffEntry[][256]>(kTableSlots);
  ACTables = std::make_unique<HuffEntry[][256]>(kTableSlots);
  CosTable = std::make_unique<int16_t[][8][8][8]>(8);
  CosByCoefficient = std::make_unique<int16_t[][64]>(64);
  CosQuarter = std::make_unique<int16_t[][16]>(64);
  ZigZagRow = std::make_unique<int16_t[]>(64);
  ZigZagCol = std::make_unique<int16_t[]>(64);
  ZigZagNatural = std::make_unique<uint8_t[]>(64);
  ZigZagOfNatural = std::make_unique<uint8_t[]>(64);
  DCFast = std::make_unique<FastTable[]>(kTableSlots);
  ACFast = std::make_unique<FastTable[]>(kTableSlots);
  Defined = std::make_unique<DefinedTables>();
  Store.reset();
  ImageEnded = false;
}

void ReleaseArrays() {
  FileBytes.reset();
  UnitBlocks.reset();
  QuantTables.reset();
  DCTables.reset();
  ACTables.reset();
  CosTable.reset();
  CosByCoefficient.reset();
  CosQuarter.reset();
  ZigZagRow.reset();
  ZigZagCol.reset();
  ZigZagNatural.reset();
  ZigZagOfNatural.reset();
  DCFast.reset();
  ACFast.reset();
  Defined.reset();
  Store.reset();
}

int64_t MaxPictureArea() {
  const int64_t pages = ::sysconf(_SC_PHYS_PAGES);
  const int64_t pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return kMaxPictureArea;
  return std::min(kMaxPictureArea, pages * pageSize / 2 / 4);
}

void RefusePictureTooLarge() {
  const int64_t limit = MaxPictureArea();
  if (int64_t{ImgWidth} * ImgHeight <= limit) return;
  throw std::runtime_error("The picture is too large (" + FrameSizeText() + "; the limit is " +
                           std::to_string(limit / 1'000'000) + " megapixels)");
}

void LoadJPG(const std::string& Path, platform::PictureBox& Target) {
  try {
    Decode(Path, Target);
  } catch (const platform::ProgramEnd&) {
    ReleaseArrays();
    throw;
  } catch (const std::bad_alloc&) {
    ShowError("There was an error reading the file:\r\nOut of memory");
  } catch (const std::exception& failure) {
    ShowError(std::string("There was an error reading the file:\r\n") + failure.what());
  }
  ReleaseArrays();
}

}  // namespace modJPG
