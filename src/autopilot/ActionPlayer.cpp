#include "autopilot/ActionPlayer.h"

#include <cstdio>
#include <optional>

#include "autopilot/ButtonWatch.h"
#include "autopilot/Head.h"
#include "autopilot/SentenceCache.h"
#include "platform/audio/MicrophoneFileDevice.h"
#include "platform/camera/Camera.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace quillfern::autopilot {
namespace {

using platform::Input;
using platform::Node;

std::string SecondsText(double s) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g s", s);
  return buffer;
}

// Keeps a watch on the button called `name`, following it when the shown copy changes, and
// tells when the press has done what the action wants: one click, or as many as it takes for
// the `until` node to show.
class ButtonTracker {
 public:
  explicit ButtonTracker(const Action& action) : action_(action) {}
  Node* Find() {
    if (watch_ && watch_->Node() && watch_->Node()->ActiveInHierarchy()) return watch_->Node();
    Node* node = FindActiveNode(action_.target, true);
    if (node && (!watch_ || watch_->Node() != node)) {
      if (watch_) earlier_ += watch_->Clicks();
      watch_ = ButtonWatch::On(*node);
    }
    return node;
  }
  int Clicks() const { return earlier_ + (watch_ ? watch_->Clicks() : 0); }
  bool Seen() const { return watch_ != nullptr; }
  bool GoalReached() const {
    if (action_.until.empty()) return Clicks() > 0;
    return FindActiveNode(action_.until, false) != nullptr;
  }
  // What went wrong when the goal was not reached in time.
  std::string Problem(const char* verb, int attempts) const {
    const std::string seconds = SecondsText(action_.seconds);
    if (!Seen()) return "no active button \"" + action_.target + "\" to " + verb + " within " + seconds;
    if (!action_.until.empty() && Clicks() > 0)
      return "\"" + action_.until + "\" did not show after " + std::to_string(Clicks()) + " clicks of \"" +
             action_.target + "\"";
    if (std::string(verb) == "gaze at") return "gazing at \"" + action_.target + "\" for " + seconds + " did not click it";
    if (attempts == 0) return "\"" + action_.target + "\" never came into view to be tapped";
    return "tapping \"" + action_.target + "\" " + std::to_string(attempts) + " times did not click it";
  }

 private:
  const Action& action_;
  std::unique_ptr<ButtonWatch> watch_;
  int earlier_ = 0;
};

// Rests the gaze pointer on a button until its dwell clicks it. A button clicks once per gaze
// visit, so pressing it again means glancing away and back.
class GazePlayer : public ActionPlayer {
 public:
  GazePlayer(const Action& action, ActionContext& context) : action_(action), context_(context), button_(action) {}
  ActionStatus Tick(Input&, double now) override {
    if (start_ < 0) start_ = now;
    if (button_.GoalReached()) return ActionStatus::Done;
    if (now - start_ > action_.seconds) return Fail(button_.Problem("gaze at", 0));
    if (button_.Clicks() > handled_) {
      handled_ = button_.Clicks();
      GlanceAway();
      backAt_ = now + kReadSeconds;
    }
    if (now < backAt_) return ActionStatus::Running;
    Node* node = button_.Find();
    if (node != looking_.Get()) {
      context_.head.LookAt(node);
      looking_ = node;
    }
    return ActionStatus::Running;
  }

 private:
  static constexpr double kReadSeconds = 1.0;
  void GlanceAway() {
    context_.head.LookAt(nullptr);
    looking_ = nullptr;
    if (platform::Camera* camera = platform::Camera::Main()) camera->GetNode().RotateLocal({1.0f, 0.0f, 0.0f}, -40.0f);
  }

  const Action& action_;
  ActionContext& context_;
  ButtonTracker button_;
  platform::Ref<Node> looking_;
  double start_ = -1;
  double backAt_ = -1;
  int handled_ = 0;
};

// Touches the screen where a button shows, turning toward it first when it is out of view.
class TapPlayer : public ActionPlayer {
 public:
  TapPlayer(const Action& action, ActionContext& context) : action_(action), context_(context), button_(action) {}
  ActionStatus Tick(Input& input, double now) override {
    if (start_ < 0) start_ = now;
    if (fingerDown_) {
      // The finger comes up in the frame after it went down; the next action starts a frame later.
      input.QueueTouch(kFinger, platform::TouchPhase::Ended, touchAt_);
      fingerDown_ = false;
      return ActionStatus::Running;
    }
    if (button_.GoalReached()) return ActionStatus::Done;
    if (now - start_ > action_.seconds) return Fail(button_.Problem("tap", taps_));
    // After a tap that clicked, a pause to read what changed; after one that did not, a shorter one.
    const double pause = button_.Clicks() > clicksSeen_ ? kReadSeconds : kTapSpacingSeconds;
    if (lastTap_ >= 0 && now - lastTap_ < pause) return ActionStatus::Running;
    if (now - context_.lastTapSeconds < kTapSpacingSeconds) return ActionStatus::Running;
    clicksSeen_ = button_.Clicks();
    Node* node = button_.Find();
    if (!node) return ActionStatus::Running;
    platform::Vec2 screen;
    if (!VisibleAt(*node, input.ScreenSize(), screen)) {
      context_.head.LookAt(node);
      return ActionStatus::Running;
    }
    input.QueueTouch(kFinger, platform::TouchPhase::Began, screen);
    touchAt_ = screen;
    fingerDown_ = true;
    lastTap_ = now;
    context_.lastTapSeconds = now;
    ++taps_;
    return ActionStatus::Running;
  }

 private:
  static constexpr int kFinger = 0;
  static constexpr double kReadSeconds = 1.0;

  // Where the button shows on the screen, when a ray from the camera through that point meets
  // the button before anything else.
  static bool VisibleAt(Node& node, platform::Vec2 screenSize, platform::Vec2& screen) {
    platform::Camera* camera = platform::Camera::Main();
    if (!camera) return false;
    const platform::Vec3 point = camera->WorldToScreenPoint(Head::AimPoint(node), screenSize);
    if (point.z <= camera->nearClip || point.x < 0 || point.y < 0 || point.x > screenSize.x || point.y > screenSize.y)
      return false;
    screen = platform::Vec2(point.x, point.y);
    platform::Vec3 origin, direction;
    camera->ScreenPointToRay(screen, screenSize, origin, direction);
    platform::RaycastHit hit;
    if (!platform::Physics::Raycast(origin, direction, platform::Physics::kInfinity,
                                    platform::Physics::kDefaultRaycastLayers, hit))
      return false;
    return hit.node == &node;
  }

  const Action& action_;
  ActionContext& context_;
  ButtonTracker button_;
  double start_ = -1;
  double lastTap_ = -1;
  bool fingerDown_ = false;
  platform::Vec2 touchAt_{0.0f};
  int taps_ = 0;
  int clicksSeen_ = 0;
};

// Presses a key in one frame and releases it in the next.
class KeyPlayer : public ActionPlayer {
 public:
  explicit KeyPlayer(const Action& action) : name_(action.key), key_(platform::ParseKey(action.key)) {}
  ActionStatus Tick(Input& input, double) override {
    if (!key_) return Fail("unknown key \"" + name_ + "\"");
    if (!pressed_) {
      input.QueueKeyDown(*key_);
      pressed_ = true;
      return ActionStatus::Running;
    }
    input.QueueKeyUp(*key_);
    return ActionStatus::Done;
  }

 private:
  std::string name_;
  std::optional<platform::Key> key_;
  bool pressed_ = false;
};

// Keeps the head turned toward a node for a while.
class LookPlayer : public ActionPlayer {
 public:
  LookPlayer(const Action& action, ActionContext& context) : action_(action), context_(context) {}
  ActionStatus Tick(Input&, double now) override {
    if (start_ < 0) start_ = now;
    if (now - start_ >= action_.seconds)
      return seen_ ? ActionStatus::Done : Fail("no active node \"" + action_.target + "\" to look at");
    Node* node = looking_.Get();
    if (!node || !node->ActiveInHierarchy()) node = FindActiveNode(action_.target, false);
    if (node != looking_.Get()) {
      context_.head.LookAt(node);
      looking_ = node;
    }
    seen_ = seen_ || node;
    return ActionStatus::Running;
  }

 private:
  const Action& action_;
  ActionContext& context_;
  platform::Ref<Node> looking_;
  double start_ = -1;
  bool seen_ = false;
};

// Plays a spoken sentence into the microphone from this frame on and waits until it has played.
class SayPlayer : public ActionPlayer {
 public:
  SayPlayer(const Action& action, ActionContext& context) : action_(action), context_(context) {}
  ActionStatus Tick(Input&, double now) override {
    if (until_ < 0) {
      if (!context_.microphone) return Fail("no microphone fed from files to say \"" + action_.text + "\" into");
      platform::AudioClipPtr clip = context_.sentences.Get(action_);
      if (!clip) return Fail("voice \"" + action_.voice + "\" could not speak \"" + action_.text + "\"");
      context_.microphone->Feed(clip);
      until_ = context_.microphone->PlaysUntil();
    }
    return now >= until_ ? ActionStatus::Done : ActionStatus::Running;
  }

 private:
  const Action& action_;
  ActionContext& context_;
  double until_ = -1;
};

// Waits its seconds, or until a node shows (or is gone), for at most its seconds.
class WaitPlayer : public ActionPlayer {
 public:
  explicit WaitPlayer(const Action& action) : action_(action) {}
  ActionStatus Tick(Input&, double now) override {
    if (start_ < 0) start_ = now;
    if (!action_.until.empty() && (FindActiveNode(action_.until, false) != nullptr) != action_.untilGone)
      return ActionStatus::Done;
    if (now - start_ < action_.seconds) return ActionStatus::Running;
    if (action_.until.empty()) return ActionStatus::Done;
    return Fail("\"" + action_.until + (action_.untilGone ? "\" was still showing after " : "\" did not show within ") +
                SecondsText(action_.seconds));
  }

 private:
  const Action& action_;
  double start_ = -1;
};

}  // namespace

std::unique_ptr<ActionPlayer> ActionPlayer::For(const Action& action, ActionContext& context) {
  switch (action.kind) {
    case ActionKind::Gaze: return std::make_unique<GazePlayer>(action, context);
    case ActionKind::Tap: return std::make_unique<TapPlayer>(action, context);
    case ActionKind::Key: return std::make_unique<KeyPlayer>(action);
    case ActionKind::Look: return std::make_unique<LookPlayer>(action, context);
    case ActionKind::Say: return std::make_unique<SayPlayer>(action, context);
    case ActionKind::Wait: return std::make_unique<WaitPlayer>(action);
  }
  return nullptr;
}

Node* FindActiveNode(const std::string& name, bool button) {
  Node* found = nullptr;
  platform::Engine::Current().VisitActive([&](Node& node) {
    if (node.Name() == name && (!button || ButtonWatch::IsButton(node))) found = &node;
    return found == nullptr;
  });
  return found;
}

}  // namespace quillfern::autopilot
