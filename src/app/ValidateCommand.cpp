// `velmora validate [--content DIR]`: loads every scene, template and asset of a content folder
// and prints every problem, one line each; exit code 1 when there is any.
#include <iostream>

#include "app/Command.h"
#include "platform/content/Content.h"
#include "platform/settings/Paths.h"

namespace velmora::app {
namespace {

int Validate(const std::string& folder) {
  platform::Engine engine;
  platform::ContentErrors errors;
  auto content = platform::Content::Open(folder, errors);
  if (content) {
    auto more = content->ValidateAll();
    errors.insert(errors.end(), more.begin(), more.end());
  }
  for (auto& e : errors) std::cout << e.ToString() << "\n";
  if (!errors.empty()) {
    std::cout << errors.size() << (errors.size() == 1 ? " problem" : " problems") << " in " << folder << "\n";
    return 1;
  }
  std::cout << "Content in " << content->Folder() << " is valid: " << content->SceneCount() << " scenes\n";
  return 0;
}

const CommandRegistration registration([](CLI::App& app, int& exitCode) {
  auto* cmd = app.add_subcommand("validate", "Check every scene, template and asset of a content folder");
  static std::string folder;
  cmd->add_option("--content", folder, "Content folder (default: the installed content)");
  cmd->callback([&exitCode] { exitCode = Validate(folder.empty() ? platform::Paths::DefaultContentFolder() : folder); });
});

}  // namespace
}  // namespace velmora::app
