#include "platform/memory_target.h"

#include <immintrin.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <system_error>

#include "platform/processors.h"

namespace platform {
namespace {

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// Red, green and blue bytes of n 0xFFRRGGBB pixels, one pixel at a time.
void PixelsToRgbOneByOne(const uint32_t* pixels, size_t n, unsigned char* rgb) {
  for (size_t i = 0; i < n; ++i) {
    rgb[3 * i + 0] = static_cast<unsigned char>(pixels[i] >> 16);
    rgb[3 * i + 1] = static_cast<unsigned char>(pixels[i] >> 8);
    rgb[3 * i + 2] = static_cast<unsigned char>(pixels[i]);
  }
}

// The same sixteen pixels at a time: the bytes of each four shuffled into
// twelve, the four twelves laid end to end in three stores. Twice as fast
// as the compiler's own vectors of the loop above, and the picture's bytes
// are the whole of the writer's work.
// The shuffle that takes four pixels' bytes to their red, green and blue:
// twelve bytes, then four zeros.
alignas(16) constexpr int8_t kRgbOfFour[16] = {2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1};

__attribute__((target("ssse3"))) inline __m128i TwelveBytesOf(const uint32_t* four) {
  const __m128i toRgb = _mm_load_si128(reinterpret_cast<const __m128i*>(kRgbOfFour));
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(four)), toRgb);
}
__attribute__((target("ssse3"))) void PixelsToRgbBySixteen(const uint32_t* pixels, size_t n, unsigned char* rgb) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16, rgb += 48) {
    const __m128i a = TwelveBytesOf(pixels + i), b = TwelveBytesOf(pixels + i + 4), c = TwelveBytesOf(pixels + i + 8),
                  d = TwelveBytesOf(pixels + i + 12);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rgb), _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rgb + 16), _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rgb + 32), _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
  }
  PixelsToRgbOneByOne(pixels + i, n - i, rgb);
}

// Eight pixels a 256-bit vector where the processor has AVX2: each lane's
// four shuffled into twelve bytes, the two twelves moved together, and all
// 32 bytes stored, the last 8 to be written over by the next store. So the
// loop stops while a store would reach past the n pixels' bytes.
__attribute__((target("avx2"))) void PixelsToRgbByEight(const uint32_t* pixels, size_t n, unsigned char* rgb) {
  const __m256i toRgb = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kRgbOfFour)));
  const __m256i together = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  size_t i = 0;
  for (; 3 * i + 32 <= 3 * n; i += 8, rgb += 24) {
    const __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i));
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(eight, toRgb), together);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgb), bytes);
  }
  PixelsToRgbOneByOne(pixels + i, n - i, rgb);
}

void PixelsToRgb(const uint32_t* pixels, size_t n, unsigned char* rgb) {
  static const auto convert = __builtin_cpu_supports("avx2")    ? PixelsToRgbByEight
                              : __builtin_cpu_supports("ssse3") ? PixelsToRgbBySixteen
                                                                : PixelsToRgbOneByOne;
  convert(pixels, n, rgb);
}

// n pixels of one colour as red, green and blue bytes.
void ColourToRgb(uint32_t colour, size_t n, unsigned char* rgb) {
  unsigned char one[3];
  PixelsToRgb(&colour, 1, one);
  for (size_t i = 0; i < n; ++i) std::memcpy(rgb + 3 * i, one, sizeof one);
}

// Hands put(firstRow, bytes, rows) the RGB bytes of the image's rows
// [from, to) of at least one pixel, a chunk of whole rows at a time, in
// order: the stored rows converted chunk by chunk (the background left and
// right of the stored pixels), the rows above and below them as one chunk of
// background handed over as often as they need. A chunk is small enough to
// stay in the caches between its conversion and its write, and is not
// zeroed first: every byte handed over is converted or filled.
template <typename Put>
bool PutRgbRows(const PersistentImage& image, int32_t from, int32_t to, Put put) {
  constexpr size_t kChunkBytes = size_t{1} << 17;
  const PixelRect stored = image.Stored();
  const size_t width = static_cast<size_t>(image.Width());
  const size_t left = static_cast<size_t>(stored.left), right = static_cast<size_t>(stored.right);
  const size_t rowBytes = width * 3;
  const auto chunkRows = static_cast<int32_t>(std::clamp<size_t>(kChunkBytes / rowBytes, 1, to - from));
  const auto chunk = std::make_unique_for_overwrite<unsigned char[]>(rowBytes * static_cast<size_t>(chunkRows));
  const auto putBackground = [&](int32_t y, int32_t end) {
    if (y < end) ColourToRgb(image.Background(), width * static_cast<size_t>(chunkRows), chunk.get());
    for (; y < end; y += chunkRows) {
      if (!put(y, chunk.get(), std::min(chunkRows, end - y))) return false;
    }
    return true;
  };
  const int32_t storedFrom = std::clamp(stored.top, from, to), storedTo = std::clamp(stored.bottom, storedFrom, to);
  if (!putBackground(from, storedFrom)) return false;
  for (int32_t y = storedFrom; y < storedTo;) {
    const int32_t rows = std::min(chunkRows, storedTo - y);
    for (int32_t r = 0; r < rows; ++r) {
      unsigned char* rgb = chunk.get() + rowBytes * static_cast<size_t>(r);
      ColourToRgb(image.Background(), left, rgb);
      PixelsToRgb(image.Pixels() + static_cast<size_t>(y + r) * static_cast<size_t>(image.Stride()) + left, right - left,
                  rgb + left * 3);
      ColourToRgb(image.Background(), width - right, rgb + right * 3);
    }
    if (!put(y, chunk.get(), rows)) return false;
    y += rows;
  }
  return putBackground(storedTo, to);
}

size_t RowBytes(const PersistentImage& image) { return static_cast<size_t>(image.Width()) * 3; }

// The rows one after another at the file's position.
bool WriteRgbRowsInOrder(const PersistentImage& image, FILE* file) {
  return PutRgbRows(image, 0, image.Height(), [&](int32_t, const unsigned char* bytes, int32_t rows) {
    const size_t size = RowBytes(image) * static_cast<size_t>(rows);
    return std::fwrite(bytes, 1, size, file) == size;
  });
}

// pwrite until every byte is written; false on an error.
bool WriteAt(int fd, const unsigned char* bytes, size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, bytes, size, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
    offset += written;
  }
  return true;
}

// The rows in `parts` bands of rows at once, each on its own thread and
// written at its offset from `start`. A band whose thread the system will
// not start is written by the calling thread.
bool WriteRgbRowsAt(const PersistentImage& image, int fd, off_t start, int parts) {
  std::atomic<bool> failed{false};
  const auto writeBand = [&](int band) {
    const auto row = [&](int band) { return static_cast<int32_t>(int64_t{image.Height()} * band / parts); };
    const bool written = PutRgbRows(image, row(band), row(band + 1), [&](int32_t y, const unsigned char* bytes,
                                                                         int32_t rows) {
      const size_t rowBytes = RowBytes(image);
      return WriteAt(fd, bytes, rowBytes * static_cast<size_t>(rows), start + static_cast<off_t>(rowBytes * y));
    });
    if (!written) failed.store(true);
  };
  int band = 1;
  {
    std::deque<Thread> threads;
    try {
      for (; band < parts; ++band) threads.emplace_back([&writeBand, band] { writeBand(band); });
    } catch (const std::system_error&) {
    }
    writeBand(0);
    for (; band < parts; ++band) writeBand(band);
  }
  return !failed.load();
}

// Converting a megapixel takes about as long as starting a few threads;
// beyond eight, more threads only share the same memory's bandwidth.
constexpr int64_t kPixelsPerBand = int64_t{1} << 20;
constexpr int kMaxBands = 8;

// Writes the image's rows (at least one, of at least one pixel) after the
// header already written: on up to `threads` threads where the file can be
// written at offsets (a regular file, a device), else in order.
bool WriteRgbRows(const PersistentImage& image, FILE* file, int threads) {
  const int64_t pixels = int64_t{image.Width()} * image.Height();
  const int most = std::clamp(threads, 1, kMaxBands);
  const int parts = static_cast<int>(std::clamp<int64_t>(pixels / kPixelsPerBand, 1, most));
  const off_t start = parts > 1 ? ::lseek(fileno(file), 0, SEEK_CUR) : -1;
  if (start < 0) return WriteRgbRowsInOrder(image, file);
  return WriteRgbRowsAt(image, fileno(file), start, parts);
}

}  // namespace

void MemoryPictureBox::Refresh() {
  if (log_ != nullptr) log_->push_back("refresh");
}

void MemoryPictureBox::Moved() {
  if (log_ != nullptr) {
    log_->push_back("move " + std::to_string(WholePixels(Left())) + " " + std::to_string(WholePixels(Top())));
  }
}

void MemoryPictureBox::Sized() {
  if (log_ != nullptr) {
    log_->push_back("size " + std::to_string(Image().Width()) + " " + std::to_string(Image().Height()));
  }
}

void RecordingHost::MsgBox(const std::string& text, MsgIcon, const std::string& title) {
  if (log_ != nullptr) log_->push_back("message " + title + "|" + Escaped(text));
}

void RecordingHost::Beep() {
  if (log_ != nullptr) log_->push_back("beep");
}

bool WritePpm(const PersistentImage& image, const std::string& path, int threads) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return false;
  // Unbuffered: the header is in the file before any row is written at an
  // offset after it, and each chunk goes to the file in one write, not
  // copied into the stream's buffer around it.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  std::fprintf(file.get(), "P6\n%d %d\n255\n", image.Width(), image.Height());
  // A picture 0 pixels wide or high is its header alone: no row to hand to fwrite.
  if (image.Width() > 0 && image.Height() > 0 && !WriteRgbRows(image, file.get(), threads)) return false;
  return std::fflush(file.get()) == 0;
}

}  // namespace platform
