#pragma once
// What a session draws to and takes window events from. The session calls BeginFrame before
// each frame and EndFrame after it; a window frontend pumps its events and draws, the headless
// one does nothing.

namespace quillfern::session {

class Frontend {
 public:
  virtual ~Frontend() = default;
  /// Pumps window events before a frame; false when the user closed the window (the run ends).
  virtual bool BeginFrame() = 0;
  /// Draws the frame that just ran (and takes screenshots); `gameSeconds` is that frame's game time.
  virtual void EndFrame(double gameSeconds) = 0;
};

/// The frontend of runs without a window: never closes, draws nothing.
class HeadlessFrontend : public Frontend {
 public:
  /// Always true: nothing can close a headless run from outside.
  bool BeginFrame() override { return true; }
  /// Nothing to draw.
  void EndFrame(double gameSeconds) override { (void)gameSeconds; }
};

}  // namespace quillfern::session
