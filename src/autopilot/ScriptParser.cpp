/*
 * Turns script text into a Script, or into a list of located errors. LoadScript reads the file and
 * hands its text to ParseScript, which parses the JSON and lets a Reader walk the tree from root
 * to steps to actions. Most problems are recorded and reading goes on, so one attempt can show
 * several mistakes. A script is returned only if the walk added no error, so partly filled plans
 * never leave the Reader.
 */
#include "autopilot/ScriptParser.h"

#include <fstream>
#include <initializer_list>
#include <sstream>

#include <nlohmann/json.hpp>

#include "autopilot/JsonLines.h"
#include "platform/core/JsonInput.h"
#include "platform/input/Input.h"

namespace quillfern::autopilot {
namespace {

using nlohmann::json;

struct Verb {
  const char* name;
  ActionKind kind;
};
// The order decides which two verbs an error names: an object with both "tap" and "gaze" is
// reported as "gaze" and "tap".
constexpr Verb kVerbs[] = {
    {"gaze", ActionKind::Gaze}, {"tap", ActionKind::Tap},   {"key", ActionKind::Key},
    {"look", ActionKind::Look}, {"say", ActionKind::Say},   {"wait", ActionKind::Wait}};

// Holds a view of the text and references to the file name and error list, so all three must
// outlive it. The text is kept beside the parsed tree because line numbers are looked up in it.
class Reader {
 public:
  Reader(std::string_view text, const std::string& file, ScriptErrors& errors)
      : text_(text), file_(file), errors_(errors) {}

  std::optional<Script> Read(const json& root) {
    // The caller's list may already hold errors, so success is judged by growth rather than by
    // emptiness.
    const size_t before = errors_.size();
    Script script;
    script.file = file_;
    if (!root.is_object()) {
      Fail("", "expected an object with \"steps\", found " + Kind(root));
      return std::nullopt;
    }
    OnlyKeys(root, "", {"steps", "stepTimeout"});
    double stepTimeout = 30.0;
    // Must be read before the steps, since ReadStep copies it into each plan: with a stepTimeout
    // of 20, a step without its own timeout gets 20.
    if (root.contains("stepTimeout")) stepTimeout = PositiveSeconds(root["stepTimeout"], "/stepTimeout", stepTimeout);
    script.stepTimeout = stepTimeout;
    if (!root.contains("steps") || !root["steps"].is_array()) {
      Fail(root.contains("steps") ? "/steps" : "", "expected \"steps\": an array of steps");
      return std::nullopt;
    }
    const json& steps = root["steps"];
    for (size_t i = 0; i < steps.size(); ++i)
      ReadStep(steps[i], "/steps/" + std::to_string(i), stepTimeout, script);
    if (errors_.size() != before) return std::nullopt;
    return script;
  }

 private:
  void ReadStep(const json& node, const std::string& at, double stepTimeout, Script& script) {
    if (!node.is_object()) return Fail(at, "expected a step object, found " + Kind(node));
    OnlyKeys(node, at, {"step", "timeout", "actions"});
    StepPlan plan;
    plan.pointer = at;
    plan.line = LineOfPointer(text_, at);
    plan.timeout = stepTimeout;
    // A missing name is reported at the step itself, as there is no member to point to; a wrong or
    // empty one is reported at "/step".
    if (!node.contains("step") || !node["step"].is_string() || node["step"].get<std::string>().empty())
      Fail(node.contains("step") ? at + "/step" : at, "expected \"step\": the step's name");
    else
      plan.step = node["step"].get<std::string>();
    if (node.contains("timeout")) plan.timeout = PositiveSeconds(node["timeout"], at + "/timeout", stepTimeout);
    if (node.contains("actions")) {
      const json& actions = node["actions"];
      if (!actions.is_array()) {
        Fail(at + "/actions", "expected an array of actions, found " + Kind(actions));
      } else {
        for (size_t i = 0; i < actions.size(); ++i)
          if (auto action = ReadAction(actions[i], at + "/actions/" + std::to_string(i))) plan.actions.push_back(*action);
      }
    }
    // The plan is added even after an error, which does no harm because Read then discards the
    // whole script.
    script.steps.push_back(std::move(plan));
  }

  std::optional<Action> ReadAction(const json& node, const std::string& at) {
    if (!node.is_object()) {
      Fail(at, "expected an action object such as {\"tap\": \"Button\"}, found " + Kind(node));
      return std::nullopt;
    }
    // Collects the verbs present instead of stopping at the first, so that an action with two is
    // refused rather than half carried out.
    std::vector<std::pair<std::string, ActionKind>> verbs;
    for (const auto& [name, kind] : kVerbs)
      if (node.contains(name)) verbs.emplace_back(name, kind);
    if (verbs.size() != 1) {
      Fail(at, verbs.empty() ? "expected one of gaze, tap, key, look, say, wait"
                             : "expected one verb per action, found \"" + verbs[0].first + "\" and \"" +
                                   verbs[1].first + "\"");
      return std::nullopt;
    }
    const std::string verb = verbs[0].first;
    const std::string verbAt = at + "/" + verb;
    Action action;
    action.kind = verbs[0].second;
    // Points at the verb's value, for example "/steps/0/actions/2/tap", so later checks of the
    // script can report the same place.
    action.pointer = verbAt;
    action.line = LineOfPointer(text_, verbAt);
    const json& value = node[verb];
    switch (action.kind) {
      case ActionKind::Gaze:
      case ActionKind::Tap:
        // The verb itself has to be among the allowed members, or OnlyKeys would report it as
        // unknown.
        OnlyKeys(node, at, {verb.c_str(), "seconds", "until"});
        action.target = Name(value, verbAt, "a button's node name");
        if (node.contains("until")) action.until = Name(node["until"], at + "/until", "the name of the node that ends the presses");
        action.seconds = node.contains("seconds") ? PositiveSeconds(node["seconds"], at + "/seconds", 0)
                                                  : kDefaultPressSeconds;
        break;
      case ActionKind::Look:
        OnlyKeys(node, at, {verb.c_str(), "seconds"});
        action.target = Name(value, verbAt, "a node name");
        if (!node.contains("seconds")) Fail(at, "expected \"seconds\": how long to look");
        else action.seconds = PositiveSeconds(node["seconds"], at + "/seconds", 0);
        break;
      case ActionKind::Key:
        OnlyKeys(node, at, {verb.c_str()});
        action.key = Name(value, verbAt, "a key name such as \"space\" or \"1\"");
        // An empty key means that Name has already reported the value, so a second error is
        // avoided.
        if (!action.key.empty() && !platform::ParseKey(action.key)) Fail(verbAt, "unknown key \"" + action.key + "\"");
        break;
      case ActionKind::Say:
        OnlyKeys(node, at, {verb.c_str(), "voice", "wordsPerMinute"});
        action.text = Name(value, verbAt, "the sentence to say");
        if (node.contains("voice"))
          action.voice = Name(node["voice"], at + "/voice", "a flite voice (slt, rms, awb, kal16, kal) or an espeak-ng voice name");
        if (node.contains("wordsPerMinute")) {
          const json& wpm = node["wordsPerMinute"];
          if (!platform::IsIntegerIn(wpm, 80, 450))
            Fail(at + "/wordsPerMinute", "expected a whole number of words per minute from 80 to 450");
          else
            action.wordsPerMinute = wpm.get<int>();
        }
        break;
      case ActionKind::Wait:
        OnlyKeys(node, at, {verb.c_str(), "until", "gone"});
        // The verb's value is the duration, or the limit when a node is named: {"wait": 10,
        // "gone": "Menu"} gives seconds 10, until "Menu" and untilGone true.
        action.seconds = PositiveSeconds(value, verbAt, 0);
        if (node.contains("until") && node.contains("gone")) Fail(at, "expected \"until\" or \"gone\", not both");
        action.untilGone = node.contains("gone");
        if (node.contains("until") || action.untilGone)
          action.until = Name(node[action.untilGone ? "gone" : "until"], at + (action.untilGone ? "/gone" : "/until"),
                              action.untilGone ? "the name of the node whose going ends the wait"
                                               : "the name of the node whose showing ends the wait");
        break;
    }
    return action;
  }

  // Returns the empty string after reporting, so the caller can go on and find further problems.
  std::string Name(const json& value, const std::string& at, const std::string& what) {
    if (value.is_string() && !value.get<std::string>().empty()) return value.get<std::string>();
    Fail(at, "expected " + what + ", found " + Kind(value));
    return {};
  }

  // Accepts numbers above 0 and below 1000000, whole or fractional. Anything else is reported and
  // the fallback returned, which only keeps the reading going.
  double PositiveSeconds(const json& value, const std::string& at, double fallback) {
    if (value.is_number() && value.get<double>() > 0 && value.get<double>() < 1e6) return value.get<double>();
    Fail(at, "expected a number of seconds above 0, found " + (value.is_number() ? value.dump() : Kind(value)));
    return fallback;
  }

  void OnlyKeys(const json& object, const std::string& at, std::initializer_list<const char*> allowed) {
    for (const auto& [key, value] : object.items()) {
      bool known = false;
      for (const char* name : allowed) known = known || key == name;
      if (!known) Fail(at + "/" + Escape(key), "unknown member \"" + key + "\"");
    }
  }

  // JSON pointers use "/" as separator and "~" as escape sign, so "a/b" becomes "a~1b". Going
  // character by character keeps the new "~" signs from being escaped again.
  static std::string Escape(const std::string& key) {
    std::string out;
    for (char c : key) out += c == '~' ? std::string("~0") : c == '/' ? std::string("~1") : std::string(1, c);
    return out;
  }

  // Text is quoted in full, while other values are named by type only, such as "array" or "null".
  static std::string Kind(const json& value) {
    if (value.is_string()) return "the text " + value.dump();
    return std::string(value.type_name());
  }

  void Fail(const std::string& at, std::string message) {
    errors_.push_back({file_, LineOfPointer(text_, at), at, std::move(message)});
  }

  std::string_view text_;
  const std::string& file_;
  ScriptErrors& errors_;
};

}  // namespace

std::optional<Script> ParseScript(std::string_view text, const std::string& file, ScriptErrors& errors) {
  json root;
  platform::JsonProblem problem;
  if (!platform::ParseJsonInput(text, root, problem)) {
    // The reader's byte offset, turned into the line a text editor shows.
    int line = 1;
    for (size_t i = 0; i < problem.byte && i < text.size(); ++i) line += text[i] == '\n';
    errors.push_back({file, line, "", "not valid JSON: " + problem.message});
    return std::nullopt;
  }
  return Reader(text, file, errors).Read(root);
}

std::optional<Script> LoadScript(const std::string& path, ScriptErrors& errors) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    errors.push_back({path, 0, "", "cannot open the trainee script"});
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  // The temporary string lives until the call returns, long enough for the views into it; the
  // Script keeps its own copies.
  return ParseScript(text.str(), path, errors);
}

}  // namespace quillfern::autopilot
