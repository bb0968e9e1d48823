/*
 * Collects draw callbacks tagged with a pass, then runs those of one pass in the order it needs.
 * Drawing leaves the items in place until Clear, and the sorts are stable, so ties keep the order
 * of Add.
 */
#include "platform/graphics/DrawList.h"

#include <algorithm>

namespace platform {

void DrawList::Add(DrawPass pass, DrawFn draw, int sortingOrder, float distance, DrawKind kind) {
  items_.push_back({pass, sortingOrder, distance, kind, std::move(draw)});
}

void DrawList::Draw(DrawPass pass, Painter& painter) {
  ordered_.clear();
  for (const Item& item : items_)
    if (item.pass == pass) ordered_.push_back(&item);
  if (pass == DrawPass::SeeThrough) {
    // Farther items go first so that nearer ones blend over them, but sortingOrder outranks
    // distance: order 0 at distance 2 draws before order 1 at distance 9.
    std::stable_sort(ordered_.begin(), ordered_.end(), [](const Item* a, const Item* b) {
      if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
      if (a->distance != b->distance) return a->distance > b->distance;
      return a->kind < b->kind;
    });
  } else if (pass == DrawPass::Opaque) {
    // Near to far: what is hidden behind what was drawn is then never shaded.
    std::stable_sort(ordered_.begin(), ordered_.end(), [](const Item* a, const Item* b) { return a->distance < b->distance; });
  } else if (pass == DrawPass::Fade) {
    std::stable_sort(ordered_.begin(), ordered_.end(),
                     [](const Item* a, const Item* b) { return a->sortingOrder < b->sortingOrder; });
  }
  // These pointers lead into items_, so a callback must not call Add or Clear on this list.
  for (const Item* item : ordered_) item->draw(painter);
}

void DrawList::Clear() { items_.clear(); }

size_t DrawList::Count(DrawPass pass) const {
  return size_t(std::count_if(items_.begin(), items_.end(), [pass](const Item& item) { return item.pass == pass; }));
}

}  // namespace platform
