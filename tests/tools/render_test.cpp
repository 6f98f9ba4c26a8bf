// tessaly-render as a user runs it: its printed events, its exit status and
// the PPM it writes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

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
