// tessaly-render as a user runs it: its printed events, its exit status and
// the PPM it writes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/decode_harness.h"

namespace {

using testing_support::Bytes;
using testing_support::TempFile;

struct RenderRun {
  int status;
  std::string out;
};

RenderRun RunRender(const std::string& args) {
  const std::string command = std::string(TESSALY_RENDER) + " " + args + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  RenderRun run{-1, ""};
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) run.out.append(chunk, got);
  const int raw = ::pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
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

}  // namespace
