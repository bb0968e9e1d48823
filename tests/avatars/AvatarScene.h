#pragma once
// A scene of avatars made from the shipped people models and choice-button templates, with the
// avatar manager, the trainee's tracked head and two hand models. Avatars start hidden, as the
// start scene authors them; tests pick one through a button of the id they want.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "avatars/Avatar.h"
#include "avatars/AvatarButton.h"
#include "avatars/AvatarManager.h"
#include "platform/analytics/Analytics.h"
#include "platform/content/Content.h"
#include "platform/graphics/Material.h"
#include "platform/graphics/MeshRenderer.h"
#include "platform/ik/FullBodyIK.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "support/TempFolder.h"

namespace avatars_test {

/// The choice-button templates of the shipped content and the ids they carry.
inline const char* kJunButton = "templates/avatars/jun-button.json";    // id "jun"
inline const char* kOttilieButton = "templates/avatars/ottilie-button.json";  // id "ottilie"

struct AvatarScene : ::testing::Test {
  testing_support::TempFolder data;
  platform::LogCapture log;
  platform::Engine engine;
  std::unique_ptr<platform::Content> content;
  platform::Scene& scene = engine.CreateScene("Avatars");
  platform::Node* head = nullptr;
  std::vector<platform::MeshRenderer*> hands;
  std::shared_ptr<platform::Material> handLook = std::make_shared<platform::Material>();
  std::shared_ptr<platform::Material> invisibleLook = std::make_shared<platform::Material>();
  quillfern::velmora::AvatarManager* manager = nullptr;

  AvatarScene();

  /// A hidden avatar called `name`, with the Jun model, its solver and the button template `button`.
  quillfern::velmora::Avatar& AddAvatar(const std::string& name, const std::string& button = kJunButton);
  /// The manager over `avatars` in this order, with the two hand models.
  quillfern::velmora::AvatarManager& MakeManager(const std::vector<quillfern::velmora::Avatar*>& avatars);
  /// A choice button carrying `id`, with a VRButton beside it.
  quillfern::velmora::AvatarButton& Button(const std::string& id);
  /// The "select_avatar" events sent so far, each as its "avatar_name".
  std::vector<std::string> Selections() const;
};

}  // namespace avatars_test
