#include "recording/AnswerTimeline.h"

#include "character/EyeTracking.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace quillfern::velmora {
namespace {

// Seconds between two searches for the trainee's eye tracker while none counts.
constexpr float kSearchInterval = 0.5f;

}  // namespace

void AnswerTimeline::Begin(float now) {
  frames_ = {};
  start_ = now;
  running_ = true;
  tracker_ = {};
  lastStare_ = 0.0f;
  nextSearch_ = now;
}

void AnswerTimeline::Sample(float now, float level) {
  if (!running_) return;
  frames_.samples.push_back({now - start_, level, EyeContactThisFrame(now)});
}

void AnswerTimeline::MarkHum(float now) {
  if (running_) frames_.hums.push_back(now - start_);
}

void AnswerTimeline::MarkNod(float now) {
  if (running_) frames_.nods.push_back(now - start_);
}

// The avatar's tracker counts its stare time only while an answer is recorded, so the one that
// counts is the trainee's; a frame in which its count grew was a frame of eye contact.
bool AnswerTimeline::EyeContactThisFrame(float now) {
  if (!tracker_ || !tracker_->CountStareTime()) {
    // Without a counting tracker the scene is searched again only now and then, not every frame.
    tracker_ = {};
    if (now < nextSearch_ || !platform::Engine::HasCurrent()) return false;
    nextSearch_ = now + kSearchInterval;
    platform::Engine::Current().VisitActive([this](platform::Node& node) {
      auto* tracker = node.GetComponent<EyeTracking>();
      if (tracker && tracker->CountStareTime()) tracker_ = platform::Ref<EyeTracking>(tracker);
      return !tracker_;
    });
    if (!tracker_) return false;
    lastStare_ = tracker_->stareTime();
  }
  const float stare = tracker_->stareTime();
  const bool looking = stare > lastStare_;
  lastStare_ = stare;
  return looking;
}

platform::Event<const Scenario&, const AnswerFrames&>& AnswerTimeline::TakeFinished() {
  static platform::Event<const Scenario&, const AnswerFrames&> event;
  return event;
}

}  // namespace quillfern::velmora
