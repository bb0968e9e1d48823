/*
 * Gathers one take's frames and reaction marks on a clock that Begin sets to zero. Sample and the
 * two marks add entries only between Begin and End, and eye contact is derived from the growth of
 * the tracker's stare time between samples.
 */
#include "recording/AnswerTimeline.h"

#include "character/EyeTracking.h"

namespace quillfern::velmora {

void AnswerTimeline::Begin(float now, platform::Ref<EyeTracking> tracker) {
  frames_ = {};
  start_ = now;
  running_ = true;
  tracker_ = std::move(tracker);
  // The tracker's total may already be above zero; this baseline keeps the first sample from
  // reading that as eye contact.
  lastStare_ = tracker_ ? tracker_->stareTime() : 0.0f;
}

void AnswerTimeline::Sample(float now, float level) {
  if (!running_) return;
  frames_.samples.push_back({now - start_, level, EyeContactThisFrame()});
}

void AnswerTimeline::MarkHum(float now) {
  if (running_) frames_.hums.push_back(now - start_);
}

void AnswerTimeline::MarkNod(float now) {
  if (running_) frames_.nods.push_back(now - start_);
}

// A frame in which the tracker's stare time grew was a frame of eye contact.
bool AnswerTimeline::EyeContactThisFrame() {
  if (!tracker_ || !tracker_->CountStareTime()) return false;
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
