#pragma once
// Chooses a body as the trainee's choice button does, for tests that start past the calibration.
#include <string>

namespace platform {
class Engine;
}

namespace testing_support {

/// Selects the avatar whose button id is `id` through the engine's avatar manager, with a choice
/// button made in the active scene; fails the test when there is no manager or no such avatar.
void ChooseAvatar(platform::Engine& engine, const std::string& id);

}  // namespace testing_support
