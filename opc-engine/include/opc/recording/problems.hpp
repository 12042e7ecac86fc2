#pragma once
// What a reader of recordings could not read: the first five problem texts and the count of all.
#include <cstddef>
#include <string>
#include <vector>

namespace opc {

struct RecordingProblems {
  static constexpr std::size_t kept = 5;
  std::vector<std::string> texts;  // the first five found
  std::size_t count = 0;           // every problem found

  void add(std::string text) {
    ++count;
    if (texts.size() < kept) texts.push_back(std::move(text));
  }
};

}  // namespace opc
