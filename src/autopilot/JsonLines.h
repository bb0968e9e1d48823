#pragma once
// Line numbers for JSON pointers: the JSON reader tells where a value is only by pointer, and a
// person fixing a script wants the line.
#include <string_view>

namespace quillfern::autopilot {

/// The 1-based line on which the value at `pointer` ("/steps/2/actions/0") starts in the JSON
/// document `text`; 0 when the text is not JSON or holds no such value. "" names the whole text.
int LineOfPointer(std::string_view text, std::string_view pointer);

}  // namespace quillfern::autopilot
