// The Open command never changes the file it opens: for good, broken and
// refused files, opened read-only (mode 0444) through Form1, the bytes, size,
// inode, modification and status-change times stay as they were, no file
// appears or goes in the folder, and inotify sees nothing written or moved.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <filesystem>
#include <set>

#include "support/corpus.h"
#include "support/decode_harness.h"
#include "viewer/form1.h"
#include "viewer_harness.h"

namespace viewer {
namespace {

using testing_support::Bytes;

struct Snapshot {
  Bytes bytes;
  struct stat info;
  std::set<std::string> folder;
};

Snapshot Take(const std::string& path) {
  Snapshot s{testing_support::ReadFileBytes(path), {}, {}};
  EXPECT_EQ(::stat(path.c_str(), &s.info), 0) << path;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
    s.folder.insert(entry.path().filename().string());
  }
  return s;
}

void ExpectSame(const Snapshot& before, const Snapshot& after, const std::string& name) {
  EXPECT_EQ(after.bytes, before.bytes) << name;
  EXPECT_EQ(after.info.st_size, before.info.st_size) << name;
  EXPECT_EQ(after.info.st_ino, before.info.st_ino) << name;
  EXPECT_EQ(after.info.st_mode, before.info.st_mode) << name;
  EXPECT_EQ(after.info.st_mtim.tv_sec, before.info.st_mtim.tv_sec) << name;
  EXPECT_EQ(after.info.st_mtim.tv_nsec, before.info.st_mtim.tv_nsec) << name;
  EXPECT_EQ(after.info.st_ctim.tv_sec, before.info.st_ctim.tv_sec) << name;
  EXPECT_EQ(after.info.st_ctim.tv_nsec, before.info.st_ctim.tv_nsec) << name;
  EXPECT_EQ(after.folder, before.folder) << name;
}

// Watches a folder for anything that writes, changes attributes, creates,
// deletes or moves; Changes() lists what happened since.
class FolderWatch {
 public:
  explicit FolderWatch(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    constexpr uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                                  IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF;
    EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), kChanges), 0) << folder;
  }
  ~FolderWatch() { ::close(fd_); }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  int Changes() const {
    alignas(inotify_event) char buffer[4096];
    int events = 0;
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got; ++events) at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(buffer + at)->len;
    }
    return events;
  }

 private:
  int fd_;
};

// The contents are made when the test runs, after it has skipped where
// they come from a corpus that is missing.
struct ReadOnlyCase {
  const char* name;
  bool fromCorpus;
  Bytes (*contents)();
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

Bytes CorpusBytes(const char* path) { return testing_support::ReadFileBytes(testing_support::CorpusFile(path)); }
Bytes Baseline() { return CorpusBytes("exif-samples/Canon_40D.jpg"); }
Bytes Progressive() { return CorpusBytes("jpeg-decoder/reftest/mozilla/jpg-progressive.jpg"); }
Bytes Prefix(Bytes bytes, size_t length) {
  bytes.resize(length);
  return bytes;
}

const ReadOnlyCase kCases[] = {
    {"baseline with EXIF", true, Baseline},
    {"progressive", true, Progressive},
    {"cut in its scan", true, [] { return Prefix(Baseline(), Baseline().size() / 2); }},
    {"cut in its headers", true, [] { return Prefix(Progressive(), 300); }},
    {"arithmetic coding, refused", true, [] { return CorpusBytes("jpegsuite/extended_arithmetic/1x1x8_grayscale.jpg"); }},
    {"not a JPEG", false, [] { return Bytes{'G', 'I', 'F', '8', '9', 'a'}; }},
    {"empty", false, [] { return Bytes{}; }},
};

class ReadOnlyOpen : public testing::TestWithParam<ReadOnlyCase> {};

TEST_P(ReadOnlyOpen, LeavesTheFileAsItWas) {
  const ReadOnlyCase& c = GetParam();
  if (c.fromCorpus) SKIP_WITHOUT_CORPUS();
  const testing_support::TempFile file(c.contents(), "picture.jpg");
  ASSERT_EQ(::chmod(file.Path().c_str(), 0444), 0);
  const Snapshot before = Take(file.Path());
  const FolderWatch watch(file.Folder());

  viewer_testing::ScriptedHost host;
  viewer_testing::ScriptedChooser chooser;
  Form1 form(host, chooser);
  chooser.answer = QString::fromStdString(file.Path());
  form.findChild<QAction*>("mnuOpen")->trigger();
  EXPECT_EQ(host.beeps, 1) << "the command ran to its end";

  ExpectSame(before, Take(file.Path()), c.name);
  EXPECT_EQ(watch.Changes(), 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Files, ReadOnlyOpen, testing::ValuesIn(kCases));

// A file of the shared corpus, opened in place, is left as it was too.
TEST(ReadOnlyOpenInPlace, CorpusFileStaysAsItWas) {
  SKIP_WITHOUT_CORPUS();
  const std::string path = testing_support::CorpusFile("libjpeg-turbo/testimgint.jpg");
  const Snapshot before = Take(path);
  viewer_testing::ScriptedHost host;
  viewer_testing::ScriptedChooser chooser;
  Form1 form(host, chooser);
  chooser.answer = QString::fromStdString(path);
  form.findChild<QAction*>("mnuOpen")->trigger();
  EXPECT_TRUE(host.messages.empty());
  ExpectSame(before, Take(path), path);
}

}  // namespace
}  // namespace viewer
