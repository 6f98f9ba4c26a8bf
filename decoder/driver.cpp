// LoadJPG: makes the decode's arrays, loads the file whole, checks the
// start-of-image marker, then walks the file marker by marker in passes, each
// pass ending in a scan, and releases everything on the one way out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "decoder/stages.h"
#include "platform/host.h"

namespace modJPG {
namespace {

// The buffer holds FileLen + kZeroTail bytes and FilePos is 32-bit signed, so
// a file must stay clear of 2 GiB.
constexpr int64_t kMaxFileLen = INT32_MAX - 2 * 65536;

enum class Next { Walk, Scan, End };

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
    throw std::runtime_error("The file is too large (" + std::to_string(length) + " bytes; the limit is 2 GiB)");
  }
  FileLen = static_cast<int32_t>(length);
  FileBytes = std::make_unique<uint8_t[]>(static_cast<size_t>(FileLen) + kZeroTail);
  file.ReadAll(FileBytes.get(), length);
  FilePos = 0;
  return true;
}

// DRI: the restart interval stands behind the length field; a segment is
// stepped over whole by its length.
Next ReadDRI() {
  const int32_t length = ReadWord();
  RestartInterval = ReadWord();
  FilePos += length - 4;
  return Next::Walk;
}

Next ReadScanHeader() {
  if (ReadSOS() == 0) {
    ShowError("Error getting SOS marker.");
    return Next::End;
  }
  const bool tablesDefined = NumDCTables == 2 && NumACTables == 2 && NumQuantTables == 2;
  if (!tablesDefined && ScanComponents != 1) {
    ShowError("Unexpected file format.");
    return Next::End;
  }
  EndOfImage = 0;
  return Next::Scan;
}

// APP0 is stepped over by a fixed 14 bytes: length, identifier, version,
// units and densities; anything behind them is walked like the rest.
Next StepOverApp0() {
  ReadWord();
  FilePos += 5;
  for (int i = 0; i < 7; ++i) ReadByte();
  return Next::Walk;
}

// COM is stepped over by its length, which counts its own two bytes.
Next StepOverComment() {
  const int32_t length = ReadWord();
  FilePos += length - 2;
  return Next::Walk;
}

Next ActOnMarker(int16_t code) {
  switch (code) {
    case 0xC0: return Check(ReadSOF(), "Error getting Start Of Frame 0 Marker.");
    case 0xC1: return Check(ReadSOF(), "Error getting Start Of Frame 1 Marker.");
    case 0xC4: return NumDCTables < 2 || NumACTables < 2 ? Check(ReadDHT(), "Error getting Huffman tables.") : Next::Walk;
    case 0xC9: return Check(0, "Arithmetic Coding Not Supported.");
    case 0xCC: return Check(0, "Arithmetic Coding Not Supported.");
    case 0xDA: return ReadScanHeader();
    case 0xDB: return NumQuantTables < 2 ? Check(ReadDQT(QuantTables.get()), "Error getting quantization tables.") : Next::Walk;
    case 0xDD: return ReadDRI();
    case 0xE0: return StepOverApp0();
    case 0xFE: return StepOverComment();
    default: return Next::Walk;  // not ours: walk on behind the code
  }
}

// The marker loop of one pass: looks for 0xFF anywhere and takes the byte
// behind it as the code. Ends on an accepted scan, a message, or the end of
// the data.
Next WalkMarkers() {
  do {
    if (ReadByte() == 0xFF) {
      const int16_t code = ReadByte();
      if (code >= 0xC0 && code != 0xFF) {
        const Next next = ActOnMarker(code);
        if (next != Next::Walk) return next;
      }
    }
  } while (FilePos < FileLen);
  return Next::Scan;  // out of data: the scan stage finds nothing to paint
}

void Decode(const std::string& Path, platform::PictureBox& Target) {
  MakeArrays();
  BuildTables();
  platform::HDC TargetDC = Target.hdc();
  if (!LoadFile(Path)) return;
  if (CheckSOI() == 0) {
    ShowError("This is not a valid JPEG/JFIF image.");
    return;
  }
  for (;;) {
    NumQuantTables = 0;
    NumACTables = 0;
    NumDCTables = 0;
    RestartInterval = 0;
    if (WalkMarkers() == Next::End) return;
    PaintScan(Target, TargetDC);
    if (FilePos >= FileLen) return;
  }
}

}  // namespace

void MakeArrays() {
  YBlock1 = std::make_unique<Block>();
  YBlock2 = std::make_unique<Block>();
  YBlock3 = std::make_unique<Block>();
  YBlock4 = std::make_unique<Block>();
  CbBlock = std::make_unique<Block>();
  CrBlock = std::make_unique<Block>();
  QuantTables = std::make_unique<int16_t[][8][8]>(kTableSlots);
  DCTables = std::make_unique<HuffEntry[][256]>(kTableSlots);
  ACTables = std::make_unique<HuffEntry[][256]>(kTableSlots);
  CosTable = std::make_unique<int16_t[][8][8][8]>(8);
  ZigZagRow = std::make_unique<int16_t[]>(64);
  ZigZagCol = std::make_unique<int16_t[]>(64);
}

void ReleaseArrays() {
  FileBytes.reset();
  YBlock1.reset();
  YBlock2.reset();
  YBlock3.reset();
  YBlock4.reset();
  CbBlock.reset();
  CrBlock.reset();
  QuantTables.reset();
  DCTables.reset();
  ACTables.reset();
  CosTable.reset();
  ZigZagRow.reset();
  ZigZagCol.reset();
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
