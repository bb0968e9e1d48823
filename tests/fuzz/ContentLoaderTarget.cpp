// The content loader on a whole content folder written by a hostile hand: project, scenes,
// templates and record assets, checked the way `velmora validate` checks them, and the start scene
// loaded and run for a frame when they pass.
//
// An input is a small archive of text files, each introduced by a line "@@ path":
//   @@ project.json
//   {"scenes": [{"name": "Main", "file": "scenes/main.json"}]}
//   @@ scenes/main.json
//   {"roots": [{"name": "A"}]}
#include <cctype>
#include <string>
#include <string_view>

#include "fuzz/FuzzTarget.h"
#include "fuzz/ScratchFolder.h"
#include "platform/content/Content.h"
#include "platform/scene/Engine.h"

namespace {

constexpr size_t kMaxFiles = 16;

// Paths the archive may name: plain relative names that stay in the folder.
bool UsablePath(std::string_view path) {
  if (path.empty() || path.size() > 100 || path.front() == '/' || path.find("..") != std::string_view::npos) return false;
  for (char c : path)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

void Unpack(std::string_view archive, const velmora::fuzz::ScratchFolder& folder) {
  size_t files = 0;
  size_t at = archive.find("@@ ");
  while (at != std::string_view::npos && files < kMaxFiles) {
    const size_t nameEnd = archive.find('\n', at);
    if (nameEnd == std::string_view::npos) return;
    const std::string_view name = archive.substr(at + 3, nameEnd - at - 3);
    const size_t next = archive.find("\n@@ ", nameEnd);
    const std::string_view body = archive.substr(nameEnd + 1, next == std::string_view::npos ? std::string_view::npos : next - nameEnd - 1);
    if (UsablePath(name)) {
      folder.Write(std::string(name), body);
      ++files;
    }
    at = next == std::string_view::npos ? next : next + 1;
  }
}

}  // namespace

VELMORA_FUZZ_TARGET(ContentLoader)(const std::uint8_t* data, std::size_t size) {
  const velmora::fuzz::ScratchFolder folder("content");
  Unpack(std::string_view(reinterpret_cast<const char*>(data), size), folder);
  platform::Engine engine;
  platform::ContentErrors errors;
  auto content = platform::Content::Open(folder.Path().string(), errors);
  if (!content) return;
  auto more = content->ValidateAll();
  errors.insert(errors.end(), more.begin(), more.end());
  for (const auto& error : errors) (void)error.ToString();
  if (!errors.empty() || content->SceneCount() == 0) return;
  engine.SetSceneSource(content.get());
  if (engine.LoadSceneNow(0)) engine.Step();
}
