// The thread counts the timing tools take, as "1,2,4,all".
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
    const size_t comma = std::min(list.find(',', at), list.size());
    const std::string item = list.substr(at, comma - at);
    counts.push_back(item == "all" ? 0 : std::max(1, std::atoi(item.c_str())));
    at = comma + 1;
  }
  return counts;
}

inline std::string CountName(int threads) { return threads == 0 ? "all" : std::to_string(threads); }

}  // namespace tools
