// Frames per second of the shipped start screen drawn in a 1280×720 window, as one view (the
// magic window) and as the Cardboard stereo pair. Each frame is a whole frame of the run: the
// engine's frame, the drawing and the buffer swap. Needs a display; under Xvfb with Mesa:
//   xvfb-run -s "-screen 0 1280x720x24" build/bench/bench_render
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/render/DesktopWindow.h"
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

}  // namespace

BENCHMARK_MAIN();
