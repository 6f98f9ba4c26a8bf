// What a decode may end with, whatever its file holds: a picture (partial is
// fine), a picture box that never held more pixels than the picture-area
// limit (the sizes it measured on the way may be larger: it is sized width
// first, then height), and at most one message box,
// the last event, titled "Error", holding one of the decoder's own texts or
// the failure handler's. Shared by the hostile-file tests and the fuzz target.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include "decoder/jpg.h"
#include "platform/memory_target.h"

namespace robustness {

inline constexpr char kMessagePrefix[] = "message Error|";
inline constexpr char kFailurePrefix[] = "There was an error reading the file:\\r\\n";

inline bool IsDecoderMessage(const std::string& text) {
  static const char* const kTexts[] = {
      "This is not a valid JPEG/JFIF image.",
      "Error getting Start Of Frame 0 Marker.",
      "Error getting Start Of Frame 1 Marker.",
      "Error getting Start Of Frame 2 Marker.",
      "Error getting Huffman tables.",
      "Error getting quantization tables.",
      "Error getting SOS marker.",
      "Unexpected file format.",
      "Sampling Factors Not Supported.",
      "Arithmetic Coding Not Supported.",
      "Lossless JPEG Not Supported.",
      "Hierarchical JPEG Not Supported.",
      "JPEG-LS Not Supported.",
      "The image has a width of 0 pixels.",
      "The image's height is 0: a DNL marker gives it, which is not supported.",
  };
  const std::string failure = kFailurePrefix;
  if (text.rfind(failure, 0) == 0) return text.size() > failure.size();
  return std::find(std::begin(kTexts), std::end(kTexts), text) != std::end(kTexts);
}

// Empty when the events, and the most pixels the picture box held at once,
// are a decode's possible outcome; otherwise what is wrong with them.
inline std::string OutcomeFault(const platform::EventLog& events, size_t peakPixels) {
  if (static_cast<int64_t>(peakPixels) > modJPG::MaxPictureArea()) {
    return "a picture box that held " + std::to_string(peakPixels) + " pixels, above the limit";
  }
  const std::string prefix = kMessagePrefix;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].rfind("message ", 0) != 0) continue;
    if (i + 1 != events.size()) return "an event follows the message: " + events[i + 1];
    if (events[i].rfind(prefix, 0) != 0 || !IsDecoderMessage(events[i].substr(prefix.size()))) {
      return "not one of the decoder's messages: " + events[i];
    }
  }
  return {};
}

}  // namespace robustness
