// Counts the cases of a sweep that go wrong and keeps the first, so that a
// failure names its input instead of a bare count.
#pragma once

#include <string>

namespace testing_support {

class Mismatches {
 public:
  // describe() is called only for the first case that is wrong.
  template <typename Describe>
  void Check(bool right, Describe describe) {
    if (!right && count_++ == 0) first_ = describe();
  }
  int Count() const { return count_; }
  std::string First() const { return count_ == 0 ? "none" : "first: " + first_; }

 private:
  int count_ = 0;
  std::string first_;
};

}  // namespace testing_support
