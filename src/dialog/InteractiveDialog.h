#pragma once
// The script of one conversation, read from a JSON file of the form
//   {"parts": [{"performer": "Marla", "userOptions": ["...", "..."], "correctAnswer": 1,
//               "explanation": "..."}, ...]}
// Loading starts on the application-wide routine runner and never completes in the frame the
// dialog was made in, so subscribing to onLoaded right after construction is never late. A file
// that cannot be read or decoded leaves the dialog unloaded (error logged) and raises nothing.
#include <optional>
#include <string>
#include <vector>

#include "dialog/DialogPart.h"
#include "platform/core/Event.h"
#include "platform/core/Ref.h"
#include "platform/routine/Routine.h"

namespace quillfern::velmora {

class InteractiveDialog : public platform::Object {
 public:
  /// False until the file has been read and decoded.
  bool isInitialised = false;
  /// The conversation in file order; absent until loaded.
  std::optional<std::vector<DialogPart>> parts;
  /// Raised once, right after `parts` is set.
  platform::Event<> onLoaded;

  /// An empty dialog that loads nothing.
  InteractiveDialog() = default;
  /// Starts loading `jsonPath` (full path of the dialog file); nothing when it is empty.
  explicit InteractiveDialog(const std::string& jsonPath);

  /// Reads and decodes `jsonPath` from the next frame on, then sets `parts` and raises onLoaded.
  platform::Routine LoadFromJson(std::string jsonPath);
  /// True from the start of a load until it has installed the parts or failed.
  bool IsLoading() const { return loading_; }

  /// Decodes a dialog file's text; nullopt, with `error` saying where and what, when it is not a
  /// JSON object with a "parts" array of part objects whose members have their types.
  static std::optional<std::vector<DialogPart>> Decode(const std::string& text, std::string& error);

 private:
  bool loading_ = false;
};

}  // namespace quillfern::velmora
