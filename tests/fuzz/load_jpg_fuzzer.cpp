// libFuzzer target: each input is a file that LoadJPG decodes into the
// headless picture box, under AddressSanitizer and UndefinedBehaviorSanitizer.
// Besides the sanitizers' reports, a decode that ends with anything but a
// picture and at most one of the decoder's messages, or whose picture box
// held more pixels than the picture-area limit, is a finding.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "decoder/jpg.h"
#include "platform/memory_target.h"
#include "robustness/outcome.h"

namespace {

// The input as a file in memory (memfd), opened by LoadJPG through its
// /proc/self/fd path: no run touches the disk.
class MemoryFile {
 public:
  MemoryFile() : fd_(::memfd_create("tessaly-fuzz-input", MFD_CLOEXEC)) {
    if (fd_ < 0) Die("memfd_create");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }

  void Hold(const uint8_t* data, size_t size) const {
    if (::ftruncate(fd_, 0) != 0) Die("ftruncate");
    size_t done = 0;
    while (done < size) {
      const ssize_t wrote = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (wrote <= 0) Die("pwrite");
      done += static_cast<size_t>(wrote);
    }
  }
  const std::string& Path() const { return path_; }

 private:
  [[noreturn]] static void Die(const char* what) {
    std::perror(what);
    std::abort();
  }

  int fd_;
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const MemoryFile file;
  file.Hold(data, size);
  platform::EventLog events;
  size_t peakPixels = 0;
  {
    platform::ScopedRecordingHost host(&events);
    platform::MemoryPictureBox box(&events);
    modJPG::LoadJPG(file.Path(), box);
    peakPixels = box.Image().PeakHeldPixels();
  }
  const std::string fault = robustness::OutcomeFault(events, peakPixels);
  if (!fault.empty()) {
    std::fprintf(stderr, "tessaly-fuzz: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
