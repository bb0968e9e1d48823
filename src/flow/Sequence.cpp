#include "flow/Sequence.h"

#include "presentation/AudioManager.h"
#include "flow/FennickScreenFade.h"
#include "flow/SequenceManager.h"
#include "flow/VelmoraAbstractEnvironment.h"
#include "platform/analytics/Analytics.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/time/Time.h"
#include "vr/PlatformSpecificUI.h"

namespace quillfern::velmora {

struct SequenceRegistration {
  static void Describe(platform::TypeBuilder<Sequence>& type) {
    type.Field("updatePositionOnStart", &Sequence::updatePositionOnStart)
        .Field("skipFadeFromBlack", &Sequence::skipFadeFromBlack)
        .Field("analyticsName", &Sequence::analyticsName)
        .Field("psui", &Sequence::psui)
        .EnumField("ambientAudioMode", &Sequence::ambientAudioMode, {{"Clip", 0}, {"Silence", 1}, {"Ignore", 2}}, false)
        .PrivateField("ambientClip", &Sequence::ambientClip);
  }
};

VELMORA_REGISTER_ROOT(Sequence) { SequenceRegistration::Describe(type); }

namespace {

using platform::FieldInfo;
using platform::FieldKind;
using platform::Object;

// Where the rig goes when the step has no head marker.
const platform::Vec3 kDefaultRigPosition(0.0f, 1.2f, -0.75f);

const ButtonReferences* PairContaining(const PlatformSpecificUI& ui, const Object* item) {
  for (const ButtonReferences& pair : ui.buttonReferences)
    if (pair.Contains(item)) return &pair;
  return nullptr;
}

std::string Describe(const Object* object) {
  if (auto* node = dynamic_cast<const platform::Node*>(object)) return "node '" + node->Name() + "'";
  if (auto* component = dynamic_cast<const platform::Component*>(object))
    return component->TypeName() + " on '" + component->GetNode().Name() + "'";
  return "an object";
}

// False (with a warning) when the pair's item cannot be stored in the field: it keeps its value.
bool Fits(const FieldInfo& field, const Object* replacement, const platform::Component& step) {
  if (!replacement || field.accepts(const_cast<Object*>(replacement))) return true;
  platform::Log::Warning("UI swap of " + step.TypeName() + "." + field.name + " on '" + step.GetNode().Name() + "': " +
                         Describe(replacement) + " does not fit the field, which keeps its value");
  return false;
}

void SwapReference(const FieldInfo& field, void* address, const PlatformSpecificUI& ui, const platform::Component& step) {
  Object* item = field.getRef(address);
  if (!item) return;
  const ButtonReferences* pair = PairContaining(ui, item);
  if (!pair) return;
  Object* replacement = ui.uiMode == UiMode::NonVR ? pair->nonVrItem.Get() : pair->vrItem.Get();
  // A single reference whose pair lacks the wanted copy keeps the copy it has.
  if (replacement && Fits(field, replacement, step)) field.setRef(address, replacement);
}

void SwapArray(const FieldInfo& field, void* address, const PlatformSpecificUI& ui, const platform::Component& step) {
  for (size_t i = 0; i < field.arraySize(address); ++i) {
    Object* item = field.getElement(address, i);
    if (!item) continue;
    const ButtonReferences* pair = PairContaining(ui, item);
    if (!pair) continue;
    // Array elements take the wanted copy even when it is missing: the element becomes empty.
    Object* replacement = ui.uiMode == UiMode::NonVR ? pair->nonVrItem.Get() : pair->vrItem.Get();
    if (Fits(field, replacement, step)) field.setElement(address, i, replacement);
  }
}

SequenceManager* Manager() { return SequenceManager::Instance(); }

void LogSequenceEvent(const char* event, const std::string& analyticsName) {
  platform::Analytics::LogEvent(event, {{"sequence_name", analyticsName}});
}

}  // namespace

void Sequence::OnFirstFrame() {
  SwapUiReferences();
  StartRoutine(CompleteTimeline());
  LogSequenceEvent("sequence_start", analyticsName);
}

void Sequence::SwapUiReferences() {
  if (!psui) return;
  const platform::TypeInfo* concrete = platform::Registry::Global().TypeOf(*this);
  if (!concrete) {
    platform::Log::Warning("UI swap left out on '" + GetNode().Name() + "': its step type is not registered");
    return;
  }
  // The concrete step's own fields all take part; inherited ones only where subclasses see them.
  for (const platform::TypeInfo* type = concrete; type; type = type->Base()) {
    void* object = type->fromComponent(this);
    for (const FieldInfo& field : type->fields) {
      if (type != concrete && !field.visibleToSubclasses) continue;
      if (field.kind == FieldKind::ObjectRef) SwapReference(field, field.address(object), *psui, *this);
      else if (field.kind == FieldKind::ObjectRefArray) SwapArray(field, field.address(object), *psui, *this);
    }
  }
}

void Sequence::OnFrame() {
  platform::Input& input = platform::Engine::Current().GetInput();
  const float now = platform::Time::GameTime();
  for (const platform::Touch& touch : input.Touches())
    if (touch.phase == platform::TouchPhase::Began) multiTapDetector.AddTap(now);
  const bool skipAsked = multiTapDetector.Evaluate(now) || input.GetKeyDown(platform::Key::Space);
  if (!skipAsked || sequenceEnded) return;
  OnSkip();
  StopAllRoutines();
  StartRoutine(Outro());
}

platform::Routine Sequence::Timeline() { co_await platform::NextFrame(); }

platform::Routine Sequence::CompleteTimeline() {
  co_await platform::NextFrame();
  BeforeTimelineStart();
  co_await Intro();
  co_await Timeline();
  co_await Outro();
  LogSequenceEvent("sequence_end", analyticsName);
  AfterTimelineEnd();
}

platform::Routine Sequence::Intro() {
  if (updatePositionOnStart) UpdatePosition();
  co_await platform::Wait(1.0);
  if (sceneToUnload.IsLoaded())
    if (auto* environment = VelmoraAbstractEnvironment::Instance()) environment->Toggle(false);
  ApplyAmbientAudio();
  if (!skipFadeFromBlack)
    if (SequenceManager* manager = Manager(); manager && manager->screenFade)
      co_await manager->screenFade->FadeFromBlackRoutine();
  SequenceStarted();
}

void Sequence::ApplyAmbientAudio() {
  if (ambientAudioMode == AmbientAudioMode::Silence) {
    if (auto* audio = audio::AudioManager::Instance()) audio->StopAmbient();
  } else if (ambientAudioMode == AmbientAudioMode::Clip && ambientClip) {
    if (auto* audio = audio::AudioManager::Instance()) audio->PlayAmbient(ambientClip);
  }
}

platform::Routine Sequence::Outro() {
  if (SequenceManager* manager = Manager(); manager && manager->screenFade)
    co_await manager->screenFade->FadeToBlackRoutine();
  if (sceneToUnload.IsLoaded()) {
    // The step's node leaves its scene first, so that it survives the unloading.
    if (SequenceManager* manager = Manager(); manager && manager->currentSequence())
      GetNode().SetParent(manager->currentSequence(), true);
    co_await platform::Engine::Current().UnloadSceneAsync(sceneToUnload);
  }
  if (auto* environment = VelmoraAbstractEnvironment::Instance()) environment->Toggle(true);
  SequenceEnded();
}

void Sequence::SequenceStarted() {
  sequenceStarted = true;
  if (SequenceManager* manager = Manager()) manager->SequenceStarted();
}

void Sequence::SequenceEnded() {
  sequenceStarted = false;
  sequenceEnded = true;
  if (SequenceManager* manager = Manager()) manager->SequenceEnded();
}

void Sequence::UpdatePosition() {
  platform::Engine& engine = platform::Engine::Current();
  platform::Node* rig = engine.FindWithTag(CARDBOARD_RIG_TAG);
  platform::Node* head = engine.FindWithTag(HEAD_POSITION_TAG);
  platform::Node* separate = engine.FindWithTag(CARDBOARD_HEAD_POSITION_TAG);
  if (rig && head && separate) {
    rig->SetPosition(separate->Position());
    rig->SetRotation(separate->Rotation());
  } else if (rig && head) {
    platform::Vec3 at = head->Position();
    rig->SetPosition({at.x, CARDBOARD_HEAD_HEIGHT, at.z});
    rig->SetRotation(head->Rotation());
  } else if (rig) {
    rig->SetPosition(kDefaultRigPosition);
    rig->SetRotation(platform::math::Identity());
  }
  if (SequenceManager* manager = Manager()) manager->PositionWasUpdated();
}

}  // namespace quillfern::velmora
