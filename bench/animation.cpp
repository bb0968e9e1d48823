// Recording and replaying an avatar: a 57-node humanoid hierarchy moving every fixed tick is
// recorded by a SceneNodeRecorder for 90 s at 50 Hz, then replayed by the clip player. Reports
// the bytes each stored key takes (in the recording at its end, and in the built clip), the heap
// allocations of the sampled fixed ticks, and the cost of one replayed frame of the whole
// hierarchy (the clip player's pose alone, and a whole engine frame around it).
//
// Then the shipped body: Jun's template under an avatar recorder in full-body mode, a 90 s take
// of the head looking around, the megabytes it holds, and an engine frame of the body live (solver,
// eyes, lip sync) against one replaying the take with its motion sources off.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CountingAllocator.h"
#include "platform/animation/ClipPlayer.h"
#include "platform/content/Content.h"
#include "platform/ik/FullBodyIK.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "recording/SceneNodeRecorder.h"
#include "recording/VelmoraAvatarRecorder.h"

namespace {

constexpr double kRate = 50.0;
constexpr int kTicks = int(90 * kRate);

// Hips, a spine of eight up to the eyes and jaw, two arms of a shoulder, three bones and fifteen
// finger bones, two legs of five: 57 nodes.
void BuildHumanoid(platform::Node& hips, std::vector<platform::Node*>& nodes) {
  nodes.push_back(&hips);
  auto chain = [&nodes](platform::Node& from, const std::vector<std::string>& names) -> platform::Node& {
    platform::Node* at = &from;
    for (const auto& name : names) {
      at = &at->CreateChild(name);
      nodes.push_back(at);
    }
    return *at;
  };
  platform::Node& chest = chain(hips, {"Spine", "Chest", "UpperChest"});
  platform::Node& head = chain(chest, {"Neck", "Head"});
  chain(head, {"LeftEye"});
  chain(head, {"RightEye"});
  chain(head, {"Jaw"});
  for (const std::string side : {"Left", "Right"}) {
    platform::Node& hand = chain(chest, {side + "Shoulder", side + "UpperArm", side + "LowerArm", side + "Hand"});
    for (const std::string finger : {"Thumb", "Index", "Middle", "Ring", "Little"})
      chain(hand, {side + finger + "1", side + finger + "2", side + finger + "3"});
    chain(hips, {side + "UpperLeg", side + "LowerLeg", side + "Foot", side + "Toes", side + "ToesEnd"});
  }
}

// Every node turns and sways a little differently each tick.
void Move(const std::vector<platform::Node*>& nodes, double time) {
  for (size_t i = 0; i < nodes.size(); ++i) {
    const float t = float(time) + 0.1f * float(i);
    nodes[i]->SetLocalRotation(platform::math::Euler(20.0f * std::sin(t), 35.0f * std::sin(0.7f * t), 10.0f * std::cos(t)));
    nodes[i]->SetLocalPosition({0.01f * std::sin(t), 0.1f + 0.005f * std::cos(t), 0.0f});
  }
}

struct Recorded {
  platform::Engine engine{std::make_unique<platform::SimulatedClock>(kRate)};  // a frame per fixed tick
  platform::Node* hips = nullptr;
  std::vector<platform::Node*> nodes;
  platform::AnimationClipPtr clip;
  double recordingBytesPerKey = 0, clipBytesPerKey = 0, allocationsPerTick = 0;
  long ticksWithoutAllocation = 0, allocationsAtMost = 0;

  Recorded() {
    engine.SetFixedTickRate(kRate);
    hips = &engine.CreateScene("bench").CreateRoot("Hips");
    BuildHumanoid(*hips, nodes);
    auto& recorder = hips->AddComponent<quillfern::animation::SceneNodeRecorder>();
    engine.Step();  // the recorder's first frame: its reset
    recorder.StartRecording();
    long total = 0;
    for (int tick = 1; tick <= kTicks; ++tick) {
      Move(nodes, tick / kRate);
      const long before = bench_support::allocations.load();
      engine.Step();
      const long made = bench_support::allocations.load() - before;
      total += made;
      ticksWithoutAllocation += made == 0;
      allocationsAtMost = std::max(allocationsAtMost, made);
    }
    allocationsPerTick = double(total) / kTicks;
    size_t keys = 0, bytes = 0;
    for (const auto& animation : recorder.TransformAnimations())
      for (const auto& container : animation.curves) {
        keys += container.animCurve.KeyCount();
        bytes += container.animCurve.HeapBytes();
      }
    recordingBytesPerKey = double(bytes) / double(keys);
    recorder.StopRecording();
    clip = recorder.Clip();
    clipBytesPerKey = double(clip->KeyBytes()) / double(clip->KeyCount());
  }

  // A clip player on the hierarchy playing the recording in a loop.
  platform::ClipPlayer& Player() {
    auto& player = hips->AddComponent<platform::ClipPlayer>();
    player.AddClip(clip, clip->Name());
    player.wrapMode = platform::ClipPlayer::WrapMode::Loop;
    player.Play(clip->Name());
    return player;
  }
};

Recorded& Recording() {
  static Recorded recorded;
  return recorded;
}

void BM_RecordingFigures(benchmark::State& state) {
  Recorded& r = Recording();
  for (auto _ : state) benchmark::DoNotOptimize(r.clip);
  state.counters["nodes"] = double(r.nodes.size());
  state.counters["keys"] = double(r.clip->KeyCount());
  state.counters["bytes_per_key_recording"] = r.recordingBytesPerKey;
  state.counters["bytes_per_key_clip"] = r.clipBytesPerKey;
  state.counters["allocations_per_sampled_tick"] = r.allocationsPerTick;
  state.counters["ticks_without_allocation"] = double(r.ticksWithoutAllocation) / kTicks;
  state.counters["allocations_in_a_tick_at_most"] = double(r.allocationsAtMost);
}
BENCHMARK(BM_RecordingFigures)->Iterations(1);

// The clip player posing the whole hierarchy at the frame times of a 72 Hz display.
void BM_ReplayPose(benchmark::State& state) {
  Recorded& r = Recording();
  platform::ClipPlayer& player = r.Player();
  float time = 0.0f;
  for (auto _ : state) {
    time = std::fmod(time + 1.0f / 72.0f, 90.0f);
    player.SetTime(r.clip->Name(), time);
    player.Sample();
  }
  platform::Destroy(&player);
  r.engine.Step();
}
BENCHMARK(BM_ReplayPose)->Unit(benchmark::kMicrosecond);

// A whole engine frame while the clip plays (the pose plus everything else a frame does).
void BM_ReplayFrame(benchmark::State& state) {
  Recorded& r = Recording();
  platform::ClipPlayer& player = r.Player();
  const long before = bench_support::allocations.load();
  for (auto _ : state) r.engine.Step();
  state.counters["allocations_per_frame"] = double(bench_support::allocations.load() - before) / double(state.iterations());
  platform::Destroy(&player);
  r.engine.Step();
}
BENCHMARK(BM_ReplayFrame)->Unit(benchmark::kMicrosecond);

// Jun's shipped body with its avatar recorder, after a 90 s take of the tracked head moving.
struct ShippedTake {
  platform::Engine engine{std::make_unique<platform::SimulatedClock>(kRate)};
  std::unique_ptr<platform::Content> content;
  quillfern::velmora::VelmoraAvatarRecorder* recorder = nullptr;
  platform::Node* head = nullptr;
  platform::Vec3 rest{0.0f};
  double recordingMegabytes = 0;

  ShippedTake() {
    engine.SetFixedTickRate(kRate);
    platform::ContentErrors errors;
    content = platform::Content::Open(VELMORA_SOURCE_DIR "/content", errors);
    platform::Scene& scene = engine.CreateScene("bench");
    head = &scene.CreateRoot("Tracked Head");
    platform::Node& avatar = scene.CreateRoot("Jun");
    platform::Node* body = content->Instantiate(*content->LoadTemplate("templates/people/jun.json", errors), &avatar);
    auto* ik = body->GetComponent<platform::FullBodyIK>();
    recorder = &avatar.AddComponent<quillfern::velmora::VelmoraAvatarRecorder>();
    recorder->ikToToggle = ik;
    engine.Step();
    rest = ik->head->Position();
    ik->headTarget = head;
    recorder->StartRecording();
    for (int tick = 1; tick <= kTicks; ++tick) Look(tick);
    size_t bytes = 0;
    for (const auto& animation : recorder->recorder()->TransformAnimations())
      for (const auto& container : animation.curves) bytes += container.animCurve.HeapBytes();
    recordingMegabytes = double(bytes) / 1e6;
    recorder->StopRecording();
  }
  void Look(int tick) {
    const float t = float(tick) / float(kRate);
    head->SetPosition(rest + platform::Vec3(0.05f * std::sin(t), 0.0f, 0.03f * std::sin(0.7f * t)));
    head->SetRotation(platform::math::Euler(10.0f * std::sin(1.3f * t), 40.0f * std::sin(0.5f * t), 0.0f));
    engine.Step();
  }
};

ShippedTake& Shipped() {
  static ShippedTake take;
  return take;
}

void BM_ShippedBodyTakeFigures(benchmark::State& state) {
  ShippedTake& take = Shipped();
  const auto& clip = take.recorder->recorder()->Clip();
  for (auto _ : state) benchmark::DoNotOptimize(clip);
  state.counters["nodes"] = double(take.recorder->recorder()->TransformsToRecord().size());
  state.counters["keys"] = double(clip->KeyCount());
  state.counters["clip_MB"] = double(clip->KeyBytes()) / 1e6;
  state.counters["recording_MB_at_its_end"] = take.recordingMegabytes;
}
BENCHMARK(BM_ShippedBodyTakeFigures)->Iterations(1);

// A frame of the live body: the solver follows the moving head, the eyes and lip sync run.
void BM_ShippedBodyLiveFrame(benchmark::State& state) {
  ShippedTake& take = Shipped();
  int tick = 0;
  for (auto _ : state) take.Look(++tick);
}
BENCHMARK(BM_ShippedBodyLiveFrame)->Unit(benchmark::kMicrosecond);

// A frame of the body replaying the take, solver and eyes off; the take restarts when it ends.
void BM_ShippedBodyReplayFrame(benchmark::State& state) {
  ShippedTake& take = Shipped();
  take.recorder->PrepareForPlayback();
  take.recorder->PlayAnimation();
  for (auto _ : state) {
    if (!take.recorder->IsPlayingback()) take.recorder->PlayAnimation();
    take.engine.Step();
  }
  take.recorder->StopAnimation();
}
BENCHMARK(BM_ShippedBodyReplayFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
