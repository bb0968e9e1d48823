/*
 * Turns a conversation's JSON file into the list of parts that the dialog runs on. Constructing
 * with a path starts LoadFromJson, which waits a frame, fetches the text and hands it to Decode;
 * Decode checks the outer shape and gives each entry to DecodePart, which fills the members
 * through ReadMember. The first error met stops the decoding and its text travels back up to the
 * log, so a file is installed whole or not at all.
 */
#include "dialog/InteractiveDialog.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "core/TextUtils.h"
#include "platform/log/Log.h"

namespace quillfern::velmora {
namespace {

using nlohmann::json;

// Reads member `name` of `object` into `out` when present; false (with `error`) when it has
// another type than `Out`.
template <class Out>
bool ReadMember(const json& object, const char* name, const std::string& at, Out& out, std::string& error) {
  // An absent or null member keeps the default already in `out`: a part without "correctAnswer"
  // stays at 0, which makes both options wrong.
  const auto member = object.find(name);
  if (member == object.end() || member->is_null()) return true;
  if constexpr (std::is_same_v<Out, int>) {
    // The parser stores non-negative whole numbers as unsigned, so those are compared unsigned:
    // 18446744073709551615 read as signed would become -1 and pass. 3000000000 is refused for
    // exceeding INT32_MAX, and 1.0 for being a floating-point number.
    const bool fits = member->is_number_unsigned() ? member->get<std::uint64_t>() <= std::uint64_t(INT32_MAX)
                      : member->is_number_integer() && member->get<std::int64_t>() >= INT32_MIN &&
                            member->get<std::int64_t>() <= INT32_MAX;
    if (!fits) {
      error = at + "/" + name + " must be a whole number, found " + member->dump();
      return false;
    }
    out = int(member->get<std::int64_t>());
  } else if constexpr (std::is_same_v<Out, std::string>) {
    if (!member->is_string()) {
      error = at + "/" + name + " must be a string, found " + std::string(member->type_name());
      return false;
    }
    out = member->get<std::string>();
  } else {
    if (!member->is_array()) {
      error = at + "/" + name + " must be an array of strings, found " + std::string(member->type_name());
      return false;
    }
    // Entries are appended one by one, so a bad one leaves `out` half filled; DecodePart then
    // drops the whole part.
    for (size_t i = 0; i < member->size(); ++i) {
      if (!(*member)[i].is_string()) {
        error = at + "/" + name + "/" + std::to_string(i) + " must be a string, found " + (*member)[i].type_name();
        return false;
      }
      out.push_back((*member)[i].get<std::string>());
    }
  }
  return true;
}

std::optional<DialogPart> DecodePart(const json& object, const std::string& at, std::string& error) {
  if (!object.is_object()) {
    error = at + " must be a part object, found " + std::string(object.type_name());
    return std::nullopt;
  }
  DialogPart part;
  if (!ReadMember(object, "performer", at, part.performer, error) ||
      !ReadMember(object, "userOptions", at, part.userOptions, error) ||
      !ReadMember(object, "correctAnswer", at, part.correctAnswer, error) ||
      !ReadMember(object, "explanation", at, part.explanation, error))
    return std::nullopt;
  return part;
}

// Parts that cannot be asked are played past; say so once, where the file is known.
void WarnAboutShortParts(const std::vector<DialogPart>& parts, const std::string& jsonPath) {
  for (size_t i = 0; i < parts.size(); ++i) {
    const size_t options = parts[i].userOptions.size();
    if (options >= 2) continue;
    // Counted from 1 here, while decoding errors give the JSON position: the entry at /parts/0 is
    // reported as part 1.
    platform::Log::Warning("Dialog part " + std::to_string(i + 1) + " of " + jsonPath + " has " + std::to_string(options) +
                           (options == 1 ? " option" : " options") +
                           " where two are needed: the conversation goes on past it without asking. Give the part two "
                           "\"userOptions\".");
  }
}

}  // namespace

InteractiveDialog::InteractiveDialog(const std::string& jsonPath) {
  if (!jsonPath.empty()) platform::RoutineRunner::Start(LoadFromJson(jsonPath));
}

// The path is taken by value because the coroutine can outlive the caller's string.
platform::Routine InteractiveDialog::LoadFromJson(std::string jsonPath) {
  // The dialog may be gone by the time its file has arrived.
  platform::Ref<InteractiveDialog> self(this);
  loading_ = true;
  co_await platform::NextFrame();
  std::optional<std::string> text;
  auto keepText = [&text](std::optional<std::string> loaded) { text = std::move(loaded); };
  co_await util::TextUtils::LoadText(jsonPath, keepText);
  // Logged as it stands only when no text arrived; each failing return in Decode replaces it.
  std::string error = "the file could not be read";
  std::optional<std::vector<DialogPart>> decoded = text ? Decode(*text, error) : std::nullopt;
  if (self) self->loading_ = false;
  if (!decoded) {
    platform::Log::Error("The dialog script " + jsonPath + " cannot be used (" + error +
                         "): the conversation asks no questions and ends after its first line.");
    co_return;
  }
  platform::Log::Info("Loaded dialog with " + std::to_string(decoded->size()) + " parts");
  WarnAboutShortParts(*decoded, jsonPath);
  // Members are used directly from here on, so this check has to follow the last co_await. `parts`
  // is set before the event so that a subscriber finds it filled.
  if (!self) co_return;
  isInitialised = true;
  parts = std::move(decoded);
  onLoaded.Invoke();
}

std::optional<std::vector<DialogPart>> InteractiveDialog::Decode(const std::string& text, std::string& error) {
  // The last argument turns exceptions off: malformed or empty text yields a discarded value
  // instead of throwing.
  const json file = json::parse(text, nullptr, false);
  if (file.is_discarded()) {
    error = "it is not JSON";
    return std::nullopt;
  }
  if (!file.is_object()) {
    error = "expected a JSON object with a \"parts\" array, found " + std::string(file.type_name());
    return std::nullopt;
  }
  const auto list = file.find("parts");
  if (list == file.end() || !list->is_array()) {
    error = list == file.end() ? "it has no \"parts\" array" : "/parts must be an array, found " + std::string(list->type_name());
    return std::nullopt;
  }
  // An empty "parts" array gives an empty list, not nullopt, so it counts as loaded and raises
  // onLoaded.
  std::vector<DialogPart> parts;
  for (size_t i = 0; i < list->size(); ++i) {
    auto part = DecodePart((*list)[i], "/parts/" + std::to_string(i), error);
    if (!part) return std::nullopt;
    parts.push_back(std::move(*part));
  }
  return parts;
}

}  // namespace quillfern::velmora
