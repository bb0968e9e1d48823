#pragma once
// The items one view of a frame draws, by pass. Within a view the passes are drawn in the order
// of DrawPass: opaque items writing depth from near to far (ties as added), see-through ones by
// sorting order and then from far to near, the gaze reticle, the screen fades by sorting order.
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

class Painter;

/// The passes of a view, in drawing order.
enum class DrawPass : std::uint8_t { Opaque, SeeThrough, Reticle, Fade };

/// Where see-through items with the same sorting order and distance fall among each other: the
/// order in which their kinds have always been drawn.
enum class DrawKind : std::uint8_t { Mesh, Sprite, Text, Panel };

class DrawList {
 public:
  /// Draws one item; called once, while the frame is drawn.
  using DrawFn = std::function<void(Painter&)>;

  /// Adds an item to `pass`. `sortingOrder` (higher later) orders the see-through and fade passes;
  /// `distance` (metres from the eye, farther first) and then `kind` order equal sorting orders
  /// in the see-through pass; in the opaque pass nearer items draw first.
  void Add(DrawPass pass, DrawFn draw, int sortingOrder = 0, float distance = 0.0f, DrawKind kind = DrawKind::Mesh);
  /// Draws the items of `pass` in their order through `painter`.
  void Draw(DrawPass pass, Painter& painter);
  /// Forgets every item (keeps the storage for the next view).
  void Clear();
  /// Number of items in `pass`.
  size_t Count(DrawPass pass) const;

 private:
  struct Item {
    DrawPass pass;
    int sortingOrder;
    float distance;
    DrawKind kind;
    DrawFn draw;
  };
  std::vector<Item> items_;
  std::vector<const Item*> ordered_;
};

}  // namespace platform
