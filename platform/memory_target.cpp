#include "platform/memory_target.h"

#include <cstdio>
#include <memory>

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

bool WritePpm(const PersistentImage& image, const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return false;
  std::fprintf(file.get(), "P6\n%d %d\n255\n", image.Width(), image.Height());
  std::vector<unsigned char> row(static_cast<size_t>(image.Width()) * 3);
  // A picture 0 pixels wide is its header alone: no row to hand to fwrite.
  for (int32_t y = 0; !row.empty() && y < image.Height(); ++y) {
    for (int32_t x = 0; x < image.Width(); ++x) {
      const uint32_t p = image.Pixel(x, y);
      row[static_cast<size_t>(x) * 3 + 0] = static_cast<unsigned char>(p >> 16);
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<unsigned char>(p >> 8);
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<unsigned char>(p);
    }
    if (std::fwrite(row.data(), 1, row.size(), file.get()) != row.size()) return false;
  }
  return std::fflush(file.get()) == 0;
}

}  // namespace platform
