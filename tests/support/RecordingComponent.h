/*
 * Writes one line per lifecycle hook to a journal that several components can share, so the order
 * of the lines is the order of the calls across them. Some hooks then run an optional callback,
 * which lets a test act from inside that hook.
 */
#pragma once
// A component that logs every hook call into a shared journal, to check the frame order.
#include <string>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/Node.h"

namespace testing_support {

struct Journal {
  std::vector<std::string> lines;
  void Add(const std::string& line) { lines.push_back(line); }
  void Clear() { lines.clear(); }
};

class RecordingComponent : public platform::Component {
 public:
  // Not owned, so it must outlive the component; while null, nothing is recorded.
  Journal* journal = nullptr;
  std::string label = "c";
  std::function<void(RecordingComponent&)> onFrame;
  std::function<void(RecordingComponent&)> onFirstFrame;
  std::function<void(RecordingComponent&)> onFixedTick;
  std::function<void(RecordingComponent&)> onCreate;

 protected:
  // The line is written before the callback runs, so whatever the callback triggers appears after
  // it.
  void OnCreate() override { Log("OnCreate"); if (onCreate) onCreate(*this); }
  void OnEnable() override { Log("OnEnable"); }
  void OnFirstFrame() override { Log("OnFirstFrame"); if (onFirstFrame) onFirstFrame(*this); }
  void OnFrame() override { Log("OnFrame"); if (onFrame) onFrame(*this); }
  void OnLateFrame() override { Log("OnLateFrame"); }
  void OnFixedTick() override { Log("OnFixedTick"); if (onFixedTick) onFixedTick(*this); }
  void OnDisable() override { Log("OnDisable"); }
  void OnDestroy() override { Log("OnDestroy"); }

 public:
  void Log(const std::string& hook) {
    // With the default label, a frame is recorded as "c.OnFrame".
    if (journal) journal->Add(label + "." + hook);
  }
};

}  // namespace testing_support
