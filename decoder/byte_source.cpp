#include "decoder/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace modJPG {
namespace {

// The buffer holds FileLen + kZeroTail bytes and FilePos is 32-bit signed, so
// a file must stay clear of 2 GiB.
constexpr int64_t kMaxFileLen = INT32_MAX - 2 * 65536;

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

}  // namespace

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
  // Not zeroed first: the read writes every byte but the tail's. Its pages
  // are made resident before it, in one call: a read into fresh memory
  // takes a fault at every page it reaches (a 4.6 MB file: 3.9 ms, against
  // 1.2 ms on huge pages brought in first).
  const size_t bytes = static_cast<size_t>(FileLen) + kZeroTail;
  FileBytes = platform::AllocateLargeArray<uint8_t>(bytes);
  platform::PopulatePages(FileBytes.get(), bytes);
  file.ReadAll(FileBytes.get(), length);
  std::fill_n(FileBytes.get() + FileLen, kZeroTail, uint8_t{0});
  FilePos = 0;
  return true;
}

// Big-endian; the bytes are 0..255, so FF FF is 65535, never -1.
int32_t ReadWord() {
  const int32_t high = ReadByte();
  const int32_t low = ReadByte();
  return high * 256 + low;
}

// The second byte is read only when the first is 0xFF.
int16_t CheckSOI() {
  FilePos = 0;
  if (ReadByte() != 0xFF) return 0;
  return ReadByte() == 0xD8 ? 1 : 0;
}

}  // namespace modJPG
