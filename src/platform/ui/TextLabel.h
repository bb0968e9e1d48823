#pragma once
// Base of the text labels (panel Text and WorldText): the text, its style and the rectangle it
// fills (the node's RectTransform; without one, an unbounded box whose top-left is the origin).
// A label outside any panel is drawn in the world among the see-through things; a panel draws its
// own labels.
#include <string>

#include "platform/graphics/Drawable.h"
#include "platform/graphics/TextLayout.h"
#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace platform {

class Camera;

class TextLabel : public Component, public Drawable {
 public:
  std::string text;
  Color color = Color::White();
  /// Font size in label units before fontScale.
  float fontSize = 36.0f;
  /// Factor applied to the font size when laid out and drawn.
  float fontScale = 1.0f;
  /// Whether rich-text tags are read (otherwise shown as written).
  bool richText = true;
  TextAlignment alignment = TextAlignment::TopLeft;
  /// Whether words wrap at the rectangle's width.
  bool wordWrap = true;
  /// Whether the rectangle takes the size of the text at each layout (height; width too without wrapping).
  bool sizeToContent = false;

  /// The rectangle the text fills, in the node's local units.
  Rect LocalRect() const;
  /// The text laid out in LocalRect() at fontSize x fontScale.
  TextLayout Layout() const;
  /// Gives the RectTransform the size of the laid-out text (when sizeToContent).
  void FitToContent();
  /// Index of the link under `screen` (pixels from the lower-left corner), seen through `camera`;
  /// a null camera reads the position in the screen space of an overlay panel. -1 when none.
  int FindLinkAt(Vec2 screen, const Camera* camera) const;
  /// Identifier of link `index` of the current text, or "" when there is no such link.
  std::string LinkId(int index) const;

  /// Adds the laid-out text, placed by `model`, to the painter's current run of quads.
  void Paint(Painter& painter, const Mat4& model) const;
  /// In camera views that draw the node's layer, when outside any panel: a see-through item.
  void Collect(const DrawView& view, Painter& painter, DrawList& list) const override;
};

}  // namespace platform
