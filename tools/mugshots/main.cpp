// velmora-mugshots: portraits of the avatars for their choice buttons and panels, rendered from
// the avatars' own models with the runtime's drawing. Needs a display (an X server or Xvfb).
//
//   velmora-mugshots --content DIR --out DIR [--size PIXELS] people/jun.glb people/ottilie.glb
//
// Each model's portrait is written to OUT/<model name>-mugshot.png: head and shoulders seen from
// the front, at the height of the head bone, lit from the upper left, on a plain backdrop.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/camera/Camera.h"
#include "platform/content/Content.h"
#include "platform/graphics/DirectionalLight.h"
#include "platform/graphics/Humanoid.h"
#include "platform/graphics/ModelInstance.h"
#include "platform/log/Log.h"
#include "platform/render/DesktopWindow.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

using namespace platform;

namespace {

// The framing of every portrait: the camera's distance in front of the head, how far above the
// head bone it aims, and its vertical field of view (degrees).
constexpr float kDistance = 1.0f;
constexpr float kAimAboveHead = 0.0f;
constexpr float kFieldOfView = 27.0f;
const Color kBackdrop{0.78f, 0.80f, 0.84f, 1.0f};

struct Options {
  std::string content;
  std::string out;
  int size = 256;
  std::vector<std::string> models;
};

int Usage(const char* problem) {
  std::fprintf(stderr, "velmora-mugshots: %s\nusage: velmora-mugshots --content DIR --out DIR [--size PIXELS] MODEL...\n",
               problem);
  return 2;
}

bool Parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--content" && hasValue) options.content = argv[++i];
    else if (arg == "--out" && hasValue) options.out = argv[++i];
    else if (arg == "--size" && hasValue) options.size = std::atoi(argv[++i]);
    else if (arg.starts_with("--")) return false;
    else options.models.push_back(arg);
  }
  return !options.content.empty() && !options.out.empty() && !options.models.empty() && options.size >= 16 &&
         options.size <= 4096;
}

// Puts the person of `model` in the scene with a light and a camera framing the face; false
// when the model cannot be used (already reported).
bool Stage(Scene& scene, const std::string& model) {
  Node& light = scene.CreateRoot("Light");
  light.SetRotation(math::Euler(35.0f, 150.0f, 0.0f));
  light.AddComponent<DirectionalLight>().intensity = 1.1f;

  Node& person = scene.CreateRoot("Person");
  person.SetActive(false);
  person.AddComponent<ModelInstance>().model = model;
  Humanoid& humanoid = person.AddComponent<Humanoid>();
  person.SetActive(true);
  if (!humanoid.Bind()) return false;

  const Vec3 aim = humanoid.Bone(HumanBone::Head)->Position() + Vec3(0.0f, kAimAboveHead, 0.0f);
  Node& eye = scene.CreateRoot("Main Camera");
  eye.SetTag("MainCamera");
  eye.SetPosition(aim + Vec3(0.0f, 0.0f, kDistance));
  eye.SetRotation(math::Euler(0.0f, 180.0f, 0.0f));
  Camera& camera = eye.AddComponent<Camera>();
  camera.fieldOfView = kFieldOfView;
  camera.nearClip = 0.05f;
  camera.clearColor = kBackdrop;
  return true;
}

// Renders one portrait to `path`.
bool Shoot(const Options& options, const std::string& model, const std::string& path) {
  Engine engine;
  Scene& scene = engine.CreateScene("Mugshot");
  if (!Stage(scene, model)) return false;
  render::WindowOptions window;
  window.title = "Velmora mugshot";
  window.width = window.height = options.size;
  window.vsync = false;
  auto desktop = render::DesktopWindow::Open(engine, window);
  if (!desktop) return false;
  desktop->ScreenshotAt(0.0, path);
  for (int frame = 0; frame < 10 && desktop->PendingScreenshots() > 0; ++frame) engine.Step();
  return desktop->PendingScreenshots() == 0 && std::filesystem::exists(path);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, options)) return Usage("needs --content, --out and at least one model");
  ContentErrors errors;
  auto content = Content::Open(options.content, errors);
  if (!content) return Usage(("cannot open the content folder " + options.content).c_str());
  std::filesystem::create_directories(options.out);
  int failed = 0;
  for (const std::string& model : options.models) {
    const std::string path =
        (std::filesystem::path(options.out) / (std::filesystem::path(model).stem().string() + "-mugshot.png")).string();
    if (Shoot(options, model, path)) {
      std::printf("%s\n", path.c_str());
    } else {
      std::fprintf(stderr, "velmora-mugshots: no portrait of %s\n", model.c_str());
      ++failed;
    }
  }
  return failed == 0 ? 0 : 1;
}
