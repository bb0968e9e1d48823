// Frames per second in a 1280×720 window, as one view (the magic window) and as the Cardboard
// stereo pair: the shipped start screen (panels only), and the office with its four people
// (Marla seated across the table, Theo standing, the trainee Jun seated in the trainee's chair
// with his head hidden, Ottilie standing by the window) seen from the trainee's seat. Each frame
// is a whole frame of the run: the engine's frame (eyes, lips, IK), the drawing and the buffer
// swap. Also the full-body IK's time for one seated avatar. Needs a display; under Xvfb with Mesa:
//   xvfb-run -s "-screen 0 1280x720x24" build/bench/bench_render
// On a machine busy with other work the frames wait on the scheduler (llvmpipe's pixel threads
// meet at every flush); at real-time priority they measure what a quiet machine gives:
//   chrt -r 1 xvfb-run -s "-screen 0 1280x720x24" build/bench/bench_render
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/camera/Camera.h"
#include "platform/content/Content.h"
#include "platform/graphics/Humanoid.h"
#include "platform/ik/FullBodyIK.h"
#include "platform/random/Random.h"
#include "platform/render/DesktopWindow.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/xr/StereoDevice.h"
#include "session/Session.h"

namespace {

// The run, opened once and left on the start screen, which waits for its start button.
struct StartScreen {
  std::unique_ptr<quillfern::session::Session> session;
  std::unique_ptr<platform::StereoDevice> stereo;
  std::unique_ptr<platform::render::DesktopWindow> window;

  static StartScreen* Get() {
    static StartScreen* screen = Open();
    return screen;
  }

  static StartScreen* Open() {
    if (!std::getenv("DISPLAY")) return nullptr;
    auto* s = new StartScreen;
    quillfern::session::SessionOptions options;
    options.contentDir = std::string(VELMORA_SOURCE_DIR) + "/content";
    options.dataDir = "/tmp/velmora-bench-render";
    options.scenarioName = "default";
    s->session = std::make_unique<quillfern::session::Session>(options);
    if (!s->session->Start()) return nullptr;
    s->stereo = std::make_unique<platform::StereoDevice>(s->session->GetEngine());
    platform::render::WindowOptions window;
    window.vsync = false;
    s->window = platform::render::DesktopWindow::Open(s->session->GetEngine(), window);
    if (!s->window) return nullptr;
    while (s->session->GameSeconds() < 5.0 && s->session->Step()) {}  // past the fade from black
    return s;
  }

  void SetStereo(bool on) {
    stereo->LoadDeviceByName(on ? platform::StereoDevice::kCardboard : "");
    session->Step();
    if (on) stereo->SetStereoEnabled(true);
    session->Step();
  }
};

void Frames(benchmark::State& state, bool stereo) {
  StartScreen* screen = StartScreen::Get();
  if (!screen) {
    state.SkipWithError("no window: run under a display (xvfb-run)");
    return;
  }
  screen->SetStereo(stereo);
  for (auto _ : state) screen->session->Step();
  state.counters["views"] = screen->window->LastViewCount();
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_StartScreenOneView(benchmark::State& state) { Frames(state, false); }
void BM_StartScreenStereoPair(benchmark::State& state) { Frames(state, true); }

BENCHMARK(BM_StartScreenOneView)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_StartScreenStereoPair)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

const std::string kContent = std::string(VELMORA_SOURCE_DIR) + "/content";

// The office loaded from the shipped content with the trainee's two bodies added: Jun seated in
// the trainee's chair, Ottilie standing by the window.
struct Office {
  std::unique_ptr<platform::Engine> engine;
  std::unique_ptr<platform::Content> content;
  platform::FullBodyIK* trainee = nullptr;

  bool Load() {
    engine = std::make_unique<platform::Engine>();
    platform::Random::Seed(1);
    platform::ContentErrors errors;
    content = platform::Content::Open(kContent, errors);
    if (!content || !errors.empty()) return false;
    engine->SetSceneSource(content.get());
    engine->SetFixedTickRate(content->GetProject().fixedTickRate);
    int office = -1;
    for (int i = 0; i < content->SceneCount(); ++i)
      if (content->SceneName(i) == "Office") office = i;
    if (office < 0 || !engine->LoadSceneNow(office)) return false;
    engine->FindByName("Overheard Scene")->SetActive(false);
    platform::Node* chair = engine->FindByName("Trainee Chair");
    platform::Node* jun = Add("templates/people/jun.json", chair->Position(), chair->Rotation());
    platform::Node* ottilie = Add("templates/people/ottilie.json", {1.55f, 0.0f, 0.2f}, platform::math::Euler(0, -100, 0));
    if (!jun || !ottilie) return false;
    trainee = jun->GetComponent<platform::FullBodyIK>();
    trainee->TakeTargetsFrom(*chair->Find("Seat Targets"));
    jun->GetComponent<platform::Humanoid>()->SetHeadHidden(true);
    return true;
  }

  platform::Node* Add(const std::string& path, platform::Vec3 at, platform::Quat facing) {
    auto tmpl = content->Load<platform::Template>(path);
    platform::Node* node = tmpl ? content->Instantiate(*tmpl, nullptr) : nullptr;
    if (!node) return nullptr;
    node->SetPosition(at);
    node->SetRotation(facing);
    return node;
  }
};

// The office in a window, seen from the trainee's seat.
struct OfficeView {
  Office office;
  std::unique_ptr<platform::StereoDevice> stereo;
  std::unique_ptr<platform::render::DesktopWindow> window;

  static OfficeView* Get() {
    static OfficeView* view = Open();
    return view;
  }

  static OfficeView* Open() {
    if (!std::getenv("DISPLAY")) return nullptr;
    auto* v = new OfficeView;
    if (!v->office.Load()) return nullptr;
    platform::Engine& engine = *v->office.engine;
    platform::Node* head = engine.FindByName("Office Head Position");
    platform::Node& camera = engine.ActiveScene()->CreateRoot("Main Camera");
    camera.SetTag("MainCamera");
    camera.SetPosition(head->Position());
    camera.SetRotation(head->Rotation());
    camera.AddComponent<platform::Camera>();
    v->stereo = std::make_unique<platform::StereoDevice>(engine);
    platform::render::WindowOptions window;
    window.vsync = false;
    v->window = platform::render::DesktopWindow::Open(engine, window);
    if (!v->window) return nullptr;
    engine.RunFrames(10);
    return v;
  }

  void SetStereo(bool on) {
    stereo->LoadDeviceByName(on ? platform::StereoDevice::kCardboard : "");
    office.engine->Step();
    if (on) stereo->SetStereoEnabled(true);
    office.engine->Step();
  }
};

void OfficeFrames(benchmark::State& state, bool stereo) {
  OfficeView* view = OfficeView::Get();
  if (!view) {
    state.SkipWithError("no office window: run under a display (xvfb-run) with the shipped content");
    return;
  }
  view->SetStereo(stereo);
  for (auto _ : state) view->office.engine->Step();
  state.counters["views"] = view->window->LastViewCount();
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_OfficeWithFourPeopleOneView(benchmark::State& state) { OfficeFrames(state, false); }
void BM_OfficeWithFourPeopleStereoPair(benchmark::State& state) { OfficeFrames(state, true); }

BENCHMARK(BM_OfficeWithFourPeopleOneView)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_OfficeWithFourPeopleStereoPair)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// One solve of a seated avatar (pelvis, feet, hands with elbow goals, chest goal, head): the
// solver's share of a frame, for each avatar.
void BM_FullBodyIKSeatedAvatar(benchmark::State& state) {
  Office office;
  if (!office.Load()) {
    state.SkipWithError("the shipped office does not load");
    return;
  }
  office.engine->RunFrames(3);
  for (auto _ : state) office.trainee->Pose();  // its time per iteration is the time per avatar
}

BENCHMARK(BM_FullBodyIKSeatedAvatar)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
