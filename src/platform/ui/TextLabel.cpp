/*
 * Lays out a label's text on demand and uses that layout for sizing, link lookup and painting.
 * Nothing is cached, so each call reflects the current text, style and rectangle. Labels under a
 * Canvas are painted by it, while the others queue their own draw item.
 */
#include "platform/ui/TextLabel.h"

#include <cmath>

#include "platform/camera/Camera.h"
#include "platform/content/Registry.h"
#include "platform/graphics/DrawList.h"
#include "platform/graphics/Painter.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

namespace platform {

VELMORA_REGISTER_ROOT(TextLabel) {
  type.Field("text", &TextLabel::text)
      .Field("color", &TextLabel::color)
      .Field("fontSize", &TextLabel::fontSize)
      .Field("fontScale", &TextLabel::fontScale)
      .Field("richText", &TextLabel::richText)
      .EnumField("alignment", &TextLabel::alignment,
                 {{"TopLeft", 0}, {"Top", 1}, {"TopRight", 2}, {"Left", 3}, {"Center", 4}, {"Right", 5},
                  {"BottomLeft", 6}, {"Bottom", 7}, {"BottomRight", 8}})
      .Field("wordWrap", &TextLabel::wordWrap)
      .Field("sizeToContent", &TextLabel::sizeToContent);
}

Rect TextLabel::LocalRect() const {
  auto* rect = GetNode().GetComponent<RectTransform>();
  return rect ? rect->LocalRect() : Rect{};
}

TextLayout TextLabel::Layout() const {
  TextStyle base{fontSize * fontScale, color, false, -1};
  return TextLayout::Build(text, base, richText, wordWrap, alignment, LocalRect());
}

void TextLabel::FitToContent() {
  auto* rect = GetNode().GetComponent<RectTransform>();
  if (!sizeToContent || !rect) return;
  Vec2 current = rect->Size();
  Vec2 wanted = Layout().PreferredSize();
  // Wrapped text keeps its width, since the line breaks were computed from it; only the height
  // follows the content.
  if (wordWrap && current.x > 0) wanted.x = current.x;
  Vec2 change = wanted - current;
  // Adds the difference instead of the wanted size, because with stretched anchors sizeDelta is
  // only part of the size. A height growing from 100 to 140 adds 40 either way.
  rect->sizeDelta += change;
  rect->SetLaidOutSize(current + change);
}

int TextLabel::FindLinkAt(Vec2 screen, const Camera* camera) const {
  const Node& node = GetNode();
  Vec3 local;
  if (!camera) {
    local = node.InverseTransformPoint({screen.x, screen.y, 0.0f});
  } else {
    Vec3 origin, direction;
    camera->ScreenPointToRay(screen, Engine::Current().GetInput().ScreenSize(), origin, direction);
    Vec3 normal = node.Forward();
    float facing = glm::dot(direction, normal);
    // A ray almost parallel to the label's plane has no usable intersection, and the division
    // below would blow up.
    if (std::abs(facing) < 1e-6f) return -1;
    float distance = glm::dot(node.Position() - origin, normal) / facing;
    // The plane lies behind the ray's origin.
    if (distance < 0) return -1;
    local = node.InverseTransformPoint(origin + direction * distance);
  }
  return Layout().LinkAt({local.x, local.y});
}

std::string TextLabel::LinkId(int index) const {
  TextLayout layout = Layout();
  // Negative indices are rejected first, so FindLinkAt's -1 can be passed in directly and gives an
  // empty string.
  if (index < 0 || size_t(index) >= layout.LinkIds().size()) return {};
  return layout.LinkIds()[size_t(index)];
}


void TextLabel::Paint(Painter& painter, const Mat4& model) const {
  if (text.empty()) return;
  painter.Text(Layout(), LocalRect(), alignment, model);
}

void TextLabel::Collect(const DrawView& view, Painter&, DrawList& list) const {
  // Skips the overlay view, labels that a panel already paints, and layers this camera does not
  // draw.
  if (!view.camera || Canvas::Of(GetNode()) || !view.camera->DrawsLayer(GetNode().Layer())) return;
  // Captures this, so the label must outlive the queued item; text and transform are read when it
  // runs.
  auto draw = [this, viewProjection = view.viewProjection](Painter& p) {
    p.BeginQuads(viewProjection);
    Paint(p, GetNode().LocalToWorld());
    p.EndQuads();
  };
  list.Add(DrawPass::SeeThrough, draw, 0, glm::length(GetNode().Position() - view.eye), DrawKind::Text);
}

}  // namespace platform
