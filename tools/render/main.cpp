// tessaly-render: the viewer's picture box and Open command without a window.
// Each INPUT is opened in turn like one Open command (clear, LoadJPG, beep);
// every event is printed on its own line, and the picture box's persistent
// image is written to OUT.ppm at the end. OUT.ppm must not be an input.
// -t N decodes, and writes OUT.ppm, on N threads (1 to 8); by default on as
// many as the machine lends. The output is the same whatever N is.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "decoder/jpg.h"
#include "platform/memory_target.h"
#include "platform/processors.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: tessaly-render [-t THREADS] INPUT [INPUT ...] -o OUT.ppm\n");
  return 2;
}

// Whether both paths name one existing file, however they are spelled
// (through "..", a symbolic or a hard link).
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first{}, second{};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// Writing the picture over one of the inputs would destroy that file.
int RefuseOutputAmongInputs(const std::string& output) {
  std::fprintf(stderr, "tessaly-render: the output %s is one of the inputs; it would be overwritten\n",
               output.c_str());
  return 2;
}

// Prints each event as soon as it happens, so the order on screen is the
// order of the decode even when a later step fails.
class PrintingLog {
 public:
  void Flush(const platform::EventLog& log) {
    for (; printed_ < log.size(); ++printed_) std::printf("%s\n", log[printed_].c_str());
  }

 private:
  size_t printed_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> inputs;
  std::string output;
  int threads = 0;  // as the machine lends
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-o") {
      if (i + 1 >= argc || !output.empty()) return Usage();
      output = argv[++i];
    } else if (arg == "-t") {
      if (i + 1 >= argc) return Usage();
      threads = std::atoi(argv[++i]);
      if (threads < 1 || threads > 8) return Usage();
      modJPG::SetDecodeThreads(threads);
    } else {
      inputs.push_back(arg);
    }
  }
  if (inputs.empty() || output.empty()) return Usage();
  if (std::any_of(inputs.begin(), inputs.end(), [&](const std::string& input) { return SameFile(input, output); })) {
    return RefuseOutputAmongInputs(output);
  }

  platform::EventLog log;
  platform::ScopedRecordingHost host(&log);
  platform::MemoryPictureBox box(&log);
  PrintingLog printer;
  for (const std::string& input : inputs) {
    box.Clear();
    modJPG::LoadJPG(input, box);
    platform::Beep();
    printer.Flush(log);
  }
  if (!platform::WritePpm(box.Image(), output, threads != 0 ? threads : platform::UsableProcessors())) {
    std::fprintf(stderr, "tessaly-render: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
