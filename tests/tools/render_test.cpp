// tessaly-render as a user runs it: its printed events, its exit status and
// the PPM it writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/decode_harness.h"
#include "support/jpeg_builder.h"

namespace {

using testing_support::Bytes;
using testing_support::TempFile;

struct RenderRun {
  int status;
  std::string out;
  std::string err;
};

RenderRun RunRender(const std::string& args) {
  const TempFile err({}, "stderr.txt");
  const std::string command = std::string(TESSALY_RENDER) + " " + args + " 2>" + err.Path();
  FILE* pipe = ::popen(command.c_str(), "r");
  RenderRun run{-1, "", ""};
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) run.out.append(chunk, got);
  const int raw = ::pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  const Bytes errBytes = testing_support::ReadFileBytes(err.Path());
  run.err.assign(errBytes.begin(), errBytes.end());
  return run;
}

// The most memory one run of tessaly-render held at once, in KiB, as the
// system counts it (what time -f %M prints), its events left out; -1 where
// it did not run or did not exit with 0.
long RenderPeakKib(std::vector<std::string> args) {
  args.insert(args.begin(), TESSALY_RENDER);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

// A flat grey baseline picture whose every block is six bits of data: a DC
// difference of 0 (code 00) and the end of block (code 0000).
Bytes FlatGreyPicture(uint16_t width, uint16_t height) {
  const size_t bits = size_t{6} * ((width + 7u) / 8u) * ((height + 7u) / 8u);
  Bytes data(bits / 8, 0x00);
  if (bits % 8 != 0) data.push_back(static_cast<uint8_t>((1u << (8 - bits % 8)) - 1));
  testing_support::JpegFile file;
  file.Soi()
      .FlatDqt(0, 8)
      .Sof(height, width, {{1, 0x11, 0}})
      .Segment(0xC4, testing_support::DhtSegment(0x00, {0, 1}, {0x00}))
      .Segment(0xC4, testing_support::DhtSegment(0x10, {0, 0, 0, 1}, {0x00}))
      .Sos({{1, 0x00}})
      .Raw(data)
      .Eoi();
  return file.bytes();
}

// Data this sparse gives the threads the largest rounds of blocks there are.
// On any number of threads a baseline picture costs at most its file, the
// box's 4 bytes a pixel and 16 MiB.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif

TEST(RenderTool, SparsePictureOnThreadsStaysWithinItsMemory) {
  if (kUnderSanitizer) GTEST_SKIP() << "a sanitizer's runtime holds memory of its own";
  constexpr int64_t kSide = 3000;
  const Bytes jpeg = FlatGreyPicture(kSide, kSide);
  const TempFile input(jpeg);
  const int64_t boundKib = (static_cast<int64_t>(jpeg.size()) + 4 * kSide * kSide) / 1024 + 16 * 1024;
  for (int threads : {1, 3, 5, 6, 8}) {
    const long peak = RenderPeakKib({"-t", std::to_string(threads), input.Path(), "-o", input.Folder() + "/out.ppm"});
    ASSERT_GT(peak, 0) << threads << " threads";
    EXPECT_LE(peak, boundKib) << threads << " threads";
  }
}

TEST(RenderTool, NotAJpegGivesTheMessageThenTheBeep) {
  const TempFile input({'h', 'e', 'l', 'l', 'o'}, "text.jpg");
  const std::string ppm = input.Folder() + "/out.ppm";
  const RenderRun run = RunRender(input.Path() + " -o " + ppm);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "message Error|This is not a valid JPEG/JFIF image.\nbeep\n");

  // The untouched 21 x 21 box in the workspace colour.
  const Bytes image = testing_support::ReadFileBytes(ppm);
  const std::string header = "P6\n21 21\n255\n";
  ASSERT_EQ(image.size(), header.size() + 21 * 21 * 3);
  EXPECT_EQ(std::string(image.begin(), image.begin() + static_cast<long>(header.size())), header);
  for (size_t i = header.size(); i < image.size(); ++i) ASSERT_EQ(image[i], 171) << i;
}

TEST(RenderTool, EmptyFileOnlyBeeps) {
  const TempFile input({});
  const RenderRun run = RunRender(input.Path() + " -o " + input.Folder() + "/out.ppm");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "beep\n");
}

TEST(RenderTool, EachInputIsOneOpenCommand) {
  const TempFile empty({});
  const TempFile text({'x'}, "x.jpg");
  const RenderRun run = RunRender(empty.Path() + " " + text.Path() + " " + empty.Path() + " -o " + empty.Folder() + "/o.ppm");
  EXPECT_EQ(run.out, "beep\nmessage Error|This is not a valid JPEG/JFIF image.\nbeep\nbeep\n");
}

TEST(RenderTool, BadUsageExitsWithTwo) {
  const TempFile input({});
  for (const std::string& args : {std::string(), input.Path(), "-o " + input.Folder() + "/o.ppm", input.Path() + " -o"}) {
    const RenderRun run = RunRender(args);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_EQ(run.out, "") << args;
  }
}

// A frame 0 pixels wide (as a corpus file has) is refused with its message;
// the box keeps its size and is written as it stands.
TEST(RenderTool, PictureOfNoWidthIsRefused) {
  testing_support::FrameBuilder frame(0, 16, 1);
  frame.Block(0);
  const TempFile input(frame.Finish());
  const std::string ppm = input.Folder() + "/out.ppm";
  const RenderRun run = RunRender(input.Path() + " -o " + ppm);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "message Error|The image has a width of 0 pixels.\nbeep\n");
  const Bytes image = testing_support::ReadFileBytes(ppm);
  EXPECT_EQ(std::string(image.begin(), image.begin() + 13), "P6\n21 21\n255\n");
}

// -o naming an input, by any path to it, is refused before anything is
// decoded or written, and the input keeps its bytes.
TEST(RenderTool, OutputThatIsAnInputIsRefused) {
  const TempFile input({'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'}, "in.jpg");
  const TempFile other({});
  const std::string link = input.Folder() + "/hard-link.jpg";
  ASSERT_EQ(::link(input.Path().c_str(), link.c_str()), 0);
  const std::string through = input.Folder() + "/../" + input.Folder().substr(input.Folder().rfind('/') + 1) + "/in.jpg";
  const struct {
    const char* name;
    std::string args;
    std::string output;
  } cases[] = {
      {"the same path", input.Path() + " -o " + input.Path(), input.Path()},
      {"the second of two inputs", other.Path() + " " + input.Path() + " -o " + input.Path(), input.Path()},
      {"another spelling", input.Path() + " -o " + through, through},
      {"a hard link", input.Path() + " -o " + link, link},
  };
  for (const auto& c : cases) {
    const RenderRun run = RunRender(c.args);
    EXPECT_EQ(run.status, 2) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(run.err, "tessaly-render: the output " + c.output + " is one of the inputs; it would be overwritten\n")
        << c.name;
    EXPECT_EQ(testing_support::ReadFileBytes(input.Path()), Bytes({'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'}))
        << c.name;
  }
}

}  // namespace
