/*
 * Builds the scene that the avatar tests share and reads back what was chosen. Avatars are added
 * first and stay hidden, then a manager is made over them, then a button's id picks one. The
 * manager and the buttons are assembled on inactive nodes and switched on once their fields are
 * set, so they never run half configured. Selections come from the analytics record, which static
 * calls reach, so the constructor clears it before each test.
 */
#include "avatars/AvatarScene.h"

#include "platform/graphics/Humanoid.h"
#include "platform/graphics/ModelInstance.h"
#include "vr/VRButton.h"

namespace avatars_test {

using quillfern::velmora::Avatar;
using quillfern::velmora::AvatarButton;
using quillfern::velmora::AvatarManager;

AvatarScene::AvatarScene() {
  platform::ContentErrors errors;
  content = platform::Content::Open(VELMORA_SOURCE_DIR "/content", errors);
  platform::Analytics::SetSinkPath(data.Path() + "/analytics.jsonl");
  platform::Analytics::ClearRecorded();
  head = &scene.CreateRoot("Tracked Head");
  head->SetTag(AvatarManager::CARDBOARD_HEAD_POSITION_TAG);
  head->SetPosition({0.0f, 1.15f, -0.1f});
  handLook->color = {0.9f, 0.7f, 0.6f, 1.0f};
  invisibleLook->color = {0.9f, 0.7f, 0.6f, 0.0f};
  for (const char* side : {"Left Hand", "Right Hand"}) {
    auto& hand = scene.CreateRoot(side).AddComponent<platform::MeshRenderer>();
    hand.sharedMaterial = handLook;
    hands.push_back(&hand);
  }
}

Avatar& AvatarScene::AddAvatar(const std::string& name, const std::string& button) {
  platform::Node& node = scene.CreateRoot(name);
  node.SetActive(false);
  node.AddComponent<platform::ModelInstance>().model = "people/jun.glb";
  node.AddComponent<platform::Humanoid>();
  auto& ik = node.AddComponent<platform::FullBodyIK>();
  auto& avatar = node.AddComponent<Avatar>();
  platform::ContentErrors errors;
  avatar.button = content->LoadTemplate(button, errors);
  // A non-fatal check, because GoogleTest's fatal assertions work only in functions that return
  // void.
  EXPECT_TRUE(avatar.button) << button;
  avatar.ik = &ik;
  return avatar;
}

// The order given is kept in the manager's list and matters when two avatars share an id.
AvatarManager& AvatarScene::MakeManager(const std::vector<Avatar*>& avatars) {
  platform::Node& node = scene.CreateRoot("Avatar Manager");
  node.SetActive(false);
  manager = &node.AddComponent<AvatarManager>();
  for (Avatar* avatar : avatars) manager->avatars.push_back(avatar);
  for (platform::MeshRenderer* hand : hands) manager->handRenderers.push_back(hand);
  manager->handsInvisibleMaterial = invisibleLook;
  node.SetActive(true);
  return *manager;
}

AvatarButton& AvatarScene::Button(const std::string& id) {
  platform::Node& node = scene.CreateRoot("Choose " + id);
  node.SetActive(false);
  node.AddComponent<quillfern::vr::VRButton>();
  auto& button = node.AddComponent<AvatarButton>();
  button.id = id;
  node.SetActive(true);
  return button;
}

std::vector<std::string> AvatarScene::Selections() const {
  std::vector<std::string> names;
  for (const auto& event : platform::Analytics::Recorded()) {
    if (event.name != "select_avatar") continue;
    // Each event must carry the name and nothing else; a value that is not a string would make
    // std::get throw.
    EXPECT_EQ(event.params.size(), 1u);
    for (const auto& [key, value] : event.params)
      if (key == "avatar_name") names.push_back(std::get<std::string>(value));
  }
  return names;
}

}  // namespace avatars_test
