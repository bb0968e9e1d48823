#include "support/AvatarChoice.h"

#include <gtest/gtest.h>

#include "avatars/AvatarButton.h"
#include "avatars/AvatarManager.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "vr/VRButton.h"

namespace testing_support {

void ChooseAvatar(platform::Engine& engine, const std::string& id) {
  auto* avatars = engine.FindFirst<quillfern::velmora::AvatarManager>();
  ASSERT_TRUE(avatars) << "no avatar manager";
  platform::Node& node = engine.ActiveScene()->CreateRoot("Choose " + id);
  // The button listens to its VRButton from its first frame; both are in place before it.
  node.SetActive(false);
  node.AddComponent<quillfern::vr::VRButton>();
  auto& button = node.AddComponent<quillfern::velmora::AvatarButton>();
  button.id = id;
  node.SetActive(true);
  avatars->SelectAvatar(button);
  ASSERT_TRUE(avatars->activeAvatar()) << "no avatar has the button id " << id;
}

}  // namespace testing_support
