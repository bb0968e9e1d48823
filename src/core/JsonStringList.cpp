/*
 * Fills a string list from a JSON array file: a coroutine fetches the text, then a callback parses
 * it and replaces the list's content before raising onLoaded. Parsing goes into a local vector
 * first, so a failed fetch or a malformed file leaves the list as it was and raises nothing.
 */
#include "core/JsonStringList.h"

#include <nlohmann/json.hpp>

#include "core/TextUtils.h"
#include "platform/core/JsonInput.h"
#include "platform/log/Log.h"

namespace quillfern::core {
namespace {

platform::Routine LoadFromJson(platform::Ref<JsonStringList> list, std::string jsonPath) {
  co_await platform::NextFrame();
  // Named, not a temporary inside the co_await: GCC 12 destroys the captures of such a temporary
  // lambda twice.
  auto onText = [list, jsonPath](std::optional<std::string> text) {
    std::vector<std::string> parsed;
    // Stands as the reason when no text arrived; Parse overwrites it when the text is malformed.
    std::string error = "nothing was loaded";
    if (!text || !JsonStringList::Parse(*text, parsed, error)) {
      platform::Log::Error("Cannot read " + jsonPath + " as a JSON array of strings: " + error);
      return;
    }
    platform::Log::Info("Loaded JSON: " + std::to_string(parsed.size()) + " items in the list");
    if (!list) return;  // the list went away while its file was loading
    JsonStringList& target = *list;
    target.clear();
    target.insert(target.end(), parsed.begin(), parsed.end());
    target.onLoaded.Invoke();
  };
  co_await util::TextUtils::LoadText(jsonPath, std::move(onText));
}

}  // namespace

JsonStringList::JsonStringList(const std::string& jsonPath) {
  if (!jsonPath.empty()) platform::RoutineRunner::Start(LoadFromJson(platform::Ref<JsonStringList>(this), jsonPath));
}

bool JsonStringList::Parse(const std::string& text, std::vector<std::string>& out, std::string& error) {
  nlohmann::json j;
  platform::JsonProblem problem;
  if (!platform::ParseJsonInput(text, j, problem)) {
    error = problem.message;
    return false;
  }
  if (!j.is_array()) {
    error = "expected an array, found " + std::string(j.type_name());
    return false;
  }
  // Cleared only once the text is known to be an array. A bad element stops the loop with the
  // earlier ones kept: ["a", 1] returns false with "a" in out.
  out.clear();
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_string()) {
      error = "element " + std::to_string(i) + " is " + std::string(j[i].type_name()) + ", expected a string";
      return false;
    }
    out.push_back(j[i].get<std::string>());
  }
  return true;
}

}  // namespace quillfern::core
