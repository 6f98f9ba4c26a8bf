// What the timing tools take: -r REPEATS, -t COUNTS ("1,2,4,all"), files.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace tools {

// "1,2,4,all": 0 stands for all, as SetDecodeThreads takes it.
inline std::vector<int> ThreadCounts(const std::string& list) {
  std::vector<int> counts;
  for (size_t at = 0; at <= list.size();) {
    // Without a further comma, find gives npos and min turns it into the list's end, so the last
    // item runs to there and the loop stops. An empty list still gives one count, 1.
    const size_t comma = std::min(list.find(',', at), list.size());
    const std::string item = list.substr(at, comma - at);
    // Text that is not a number reads as 0 and is raised to 1, so only "all" yields 0.
    counts.push_back(item == "all" ? 0 : std::max(1, std::atoi(item.c_str())));
    at = comma + 1;
  }
  return counts;
}

inline std::string CountName(int threads) { return threads == 0 ? "all" : std::to_string(threads); }

struct TimingOptions {
  int repeats = 5;
  std::vector<int> counts;
  std::vector<std::string> files;
};

inline TimingOptions ReadTimingOptions(int argc, char** argv, const std::string& defaultCounts) {
  TimingOptions options;
  options.counts = ThreadCounts(defaultCounts);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A flag given last, with no value behind it, falls through and is taken as a file.
    if (arg == "-r" && i + 1 < argc) {
      options.repeats = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "-t" && i + 1 < argc) {
      options.counts = ThreadCounts(argv[++i]);
    } else {
      options.files.push_back(arg);
    }
  }
  return options;
}

}  // namespace tools
