/*
 * Switches one button between grey and usable according to clicks on the buttons around it.
 * Enabling looks up the collider, sprite and text, greys them, then attaches a listener to each
 * button found. listeners_ pairs each button with its listener id, so that disabling removes
 * exactly what was added.
 */
#include "vr/GreyedOutButton.h"

#include "platform/content/Registry.h"
#include "platform/scene/Node.h"
#include "vr/VRButton.h"

namespace quillfern::vr {

VELMORA_REGISTER_ROOT(GreyedOutButton) {
  type.Method("GreyOut", &GreyedOutButton::GreyOut).Method("Enable", &GreyedOutButton::Enable);
}

void GreyedOutButton::OnEnable() {
  platform::Node& node = GetNode();
  nextButtonCollider = node.GetComponent<platform::BoxCollider>();
  nextButtonSprite = node.GetComponent<platform::SpriteRenderer>();
  nextButtonText = node.GetComponentInChildren<platform::WorldText>(true);
  GreyOut();
  Listen();
}

// Listeners are dropped on disable, so that enabling again does not stack a second set.
void GreyedOutButton::OnDisable() { StopListening(); }

void GreyedOutButton::Listen() {
  StopListening();
  platform::Node& node = GetNode();
  std::vector<VRButton*> buttons;
  if (platform::Node* parent = node.Parent()) {
    // The parent's children include this node, so its own button is collected too. Buttons added
    // later go unheard until the next enable.
    for (const auto& child : parent->Children()) child->GetComponentsInChildren(buttons, true);
  } else {
    node.GetComponentsInChildren(buttons, true);
  }
  platform::Ref<GreyedOutButton> self(this);
  for (VRButton* button : buttons) {
    // Ownership goes by node: a button on a child of this node counts as another one and enables
    // this one.
    bool own = &button->GetNode() == &node;
    platform::ListenerId id = button->onClick.Add([self, own] {
      if (!self) return;
      if (own) self->GreyOut();
      else self->Enable();
    });
    listeners_.emplace_back(button, id);
  }
}

void GreyedOutButton::StopListening() {
  for (auto& [button, id] : listeners_)
    if (button) button->onClick.Remove(id);
  listeners_.clear();
}

void GreyedOutButton::GreyOut() {
  if (nextButtonCollider) nextButtonCollider->SetEnabled(false);
  if (nextButtonSprite) nextButtonSprite->color = GREY_SPRITE;
  if (nextButtonText) nextButtonText->color = GREY_TEXT;
}

void GreyedOutButton::Enable() {
  if (nextButtonCollider) nextButtonCollider->SetEnabled(true);
  if (nextButtonSprite) nextButtonSprite->color = platform::Color::White();
  if (nextButtonText) nextButtonText->color = platform::Color::White();
}

}  // namespace quillfern::vr
