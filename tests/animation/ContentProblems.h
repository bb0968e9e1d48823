#pragma once
// Runs the content checks of `velmora validate` over a folder of files and looks for one problem.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/content/Content.h"
#include "support/TempFolder.h"

namespace animation_test {

/// Writes `files` (content path -> text) into a fresh folder, validates it and succeeds when one
/// problem is in `file` at `pointer` with `fragment` in its message; the failure lists them all.
inline ::testing::AssertionResult ReportsProblem(const std::map<std::string, std::string>& files, const std::string& file,
                                                 const std::string& pointer, const std::string& fragment) {
  testing_support::TempFolder folder;
  for (const auto& [path, text] : files) folder.Write(path, text);
  platform::ContentErrors errors;
  auto content = platform::Content::Open(folder.Path(), errors);
  if (!content) return ::testing::AssertionFailure() << "the folder does not open";
  std::string seen;
  for (const auto& e : content->ValidateAll()) {
    if (e.file == file && e.pointer == pointer && e.message.find(fragment) != std::string::npos)
      return ::testing::AssertionSuccess();
    seen += e.ToString() + "\n";
  }
  return ::testing::AssertionFailure() << "expected " << file << ", at " << pointer << " (" << fragment << "), got:\n" << seen;
}

}  // namespace animation_test
