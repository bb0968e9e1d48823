#pragma once
// Text forms of lists and queues for logs and debug panels.
#include <deque>
#include <sstream>
#include <string>
#include <vector>

/// The text form of each element, each followed by ", " (the last separator stays).
struct ListUtils {
  template <class T>
  static std::string ExpandToString(const std::vector<T>& list) {
    std::ostringstream out;
    for (const auto& item : list) out << item << ", ";
    return out.str();
  }
};

/// The text form of each element from the front, each followed by "\n"; "" for no queue.
struct QueueUtils {
  template <class T>
  static std::string ExpandToString(const std::deque<T>* queue) {
    if (!queue) return {};
    std::ostringstream out;
    for (const auto& item : *queue) out << item << "\n";
    return out.str();
  }
  template <class T>
  static std::string ExpandToString(const std::deque<T>& queue) { return ExpandToString(&queue); }
};
