/*
 * Completes a step when its button is clicked or its phrase is recognised, as ctaType selects.
 * Both routes do no more than set ctaWasCompleted (the phrase also plays a sound); Timeline polls
 * that flag, and its return lets the base class move on to the outro. The first frame adds the
 * listeners, and OnDestroy takes them away again before the base class cleans up.
 */
#include "flow/CTASequence.h"

#include "core/TextUtils.h"
#include "presentation/AudioManager.h"
#include "presentation/VelmoraAudioLibrary.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "voice/SpeechRecognitionManager.h"
#include "vr/VRButton.h"

namespace quillfern::velmora {

struct CTASequenceRegistration {
  static void Describe(platform::TypeBuilder<CTASequence>& type) {
    type.Field("cta", &CTASequence::cta)
        .EnumField("ctaType", &CTASequence::ctaType, {{"None", 0}, {"Button", 1}, {"Voice", 2}, {"Both", 3}})
        .Field("ctaPhrase", &CTASequence::ctaPhrase)
        .PrivateField("startRecordingOnStart", &CTASequence::startRecordingOnStart);
  }
};

VELMORA_REGISTER(CTASequence, Sequence) { CTASequenceRegistration::Describe(type); }

namespace {
// The recogniser tells listeners apart by object and handler number.
constexpr int kPhraseHandler = 0;
}  // namespace

void CTASequence::OnFirstFrame() {
  Sequence::OnFirstFrame();
  const bool button = ctaType == CTAType::Button || ctaType == CTAType::Both;
  const bool voice = ctaType == CTAType::Voice || ctaType == CTAType::Both;
  // With Both, the two tests are true and whichever action comes first ends the step. With None no
  // listener is added, so the wait lasts until other code sets the flag or the step is skipped.
  if (button) SetupClick();
  if (voice && startRecordingOnStart) StartRecording();
}

void CTASequence::SetupClick() {
  if (!cta) {
    platform::Log::Warning(TypeName() + " on '" + GetNode().Name() + "' completes by button but has no cta button");
    return;
  }
  clickListener = cta->onClick.Add([this] { ctaWasCompleted = true; });
}

void CTASequence::StartRecording() {
  voice::SpeechRecognitionManager* recogniser = voice::SpeechRecognitionManager::Instance();
  // The second test makes a repeated call harmless: the phrase and the listener are registered
  // once.
  if (!recogniser || listeningForPhrase) return;
  // The recogniser is told what to listen for, so that a grammar-based one can hear it.
  if (!ctaPhrase.empty()) recogniser->AddExpectedPhrase(this, util::TextUtils::ToLower(ctaPhrase));
  recogniser->PhraseCompletedEvent.AddListener({this, kPhraseHandler},
                                               [this](const std::string& phrase) { OnCTAPhraseCompleted(phrase); });
  listeningForPhrase = true;
}

void CTASequence::OnCTAPhraseCompleted(const std::string& phrase) {
  // The whole phrase must match, and just ctaPhrase is lowered here: with "Start Now", a delivered
  // "start now" completes the step, but "start now please" does not.
  if (phrase != util::TextUtils::ToLower(ctaPhrase)) return;
  ctaWasCompleted = true;
  VelmoraAudioLibrary* library = VelmoraAudioLibrary::Instance();
  audio::AudioManager* audio = audio::AudioManager::Instance();
  if (library && audio) audio->PlayClipAt(library->defaultInteraction, platform::Vec3(0.0f));
}

platform::Routine CTASequence::Timeline() {
  // The flag is kept from the first frame on, so a click during the intro ends this wait without a
  // second one.
  co_await platform::Until([this] { return ctaWasCompleted; });
}

void CTASequence::OnDestroy() {
  // A button that outlives the step must not call back into it.
  if (cta && clickListener) cta->onClick.Remove(clickListener);
  // The recogniser may be gone before the step is, so its existence is checked before it is used.
  if (listeningForPhrase && voice::SpeechRecognitionManager::IsInstantiated()) {
    voice::SpeechRecognitionManager* recogniser = voice::SpeechRecognitionManager::Instance();
    recogniser->PhraseCompletedEvent.RemoveListener({this, kPhraseHandler});
    recogniser->RemoveExpectedPhrases(this);
  }
  Sequence::OnDestroy();
}

}  // namespace quillfern::velmora
