/*
 * Ties the button's enabled life to a listener on the shared recogniser. Enabling subscribes and
 * declares the phrase, each frame re-declares it if the text has changed, and a completed phrase
 * that matches goes on to Clicked(). Disabling and destroying both end in Unsubscribe().
 */
#include "voice/VelVoiceButton.h"

#include "core/TextUtils.h"
#include "platform/content/Registry.h"
#include "voice/SpeechRecognitionManager.h"

namespace quillfern::velmora {

VELMORA_REGISTER(VelVoiceButton, VelmoraVRButton) {
  type.Field("enableVoiceActivation", &VelVoiceButton::enableVoiceActivation)
      .Field("activationPhrase", &VelVoiceButton::activationPhrase)
      .EnumField("comparisonType", &VelVoiceButton::comparisonType, {{"Exact", 0}, {"Similar", 1}})
      .Field("similarityThreshold", &VelVoiceButton::similarityThreshold);
}

namespace {
using voice::SpeechRecognitionManager;
}  // namespace

void VelVoiceButton::OnEnable() {
  vr::VelmoraVRButton::OnEnable();
  if (!enableVoiceActivation || subscribed_) return;
  auto* recogniser = SpeechRecognitionManager::Instance();
  // Without a recogniser subscribed_ stays false, so OnFrame declares nothing and the next enable
  // tries again.
  if (!recogniser) return;
  recogniser->PhraseCompletedEvent.AddListener(
      {this, 0}, [this](const std::string& phrase) { VelVoiceButtonHandlePhraseComplete(phrase); });
  subscribed_ = true;
  DeclarePhrase();
}

void VelVoiceButton::OnFrame() {
  vr::VelmoraVRButton::OnFrame();
  if (subscribed_ && activationPhrase != declaredPhrase_) DeclarePhrase();
}

void VelVoiceButton::OnDisable() {
  Unsubscribe();
  vr::VelmoraVRButton::OnDisable();
}

void VelVoiceButton::OnDestroy() {
  Unsubscribe();
  vr::VelmoraVRButton::OnDestroy();
}

void VelVoiceButton::Unsubscribe() {
  subscribed_ = false;
  // This also runs for a button that never subscribed, and again on destroy after a disable, so
  // both removals below must cope with finding nothing.
  if (!SpeechRecognitionManager::IsInstantiated()) return;
  auto* recogniser = SpeechRecognitionManager::Instance();
  recogniser->PhraseCompletedEvent.RemoveListener({this, 0});
  recogniser->RemoveExpectedPhrases(this);
}

// The recogniser may listen harder for the phrases that buttons wait for.
void VelVoiceButton::DeclarePhrase() {
  auto* recogniser = SpeechRecognitionManager::Instance();
  if (!recogniser) return;
  recogniser->RemoveExpectedPhrases(this);
  // Recorded even when the phrase is empty, otherwise OnFrame would see a difference and declare
  // again every frame.
  declaredPhrase_ = activationPhrase;
  if (!activationPhrase.empty()) recogniser->AddExpectedPhrase(this, activationPhrase);
}

void VelVoiceButton::VelVoiceButtonHandlePhraseComplete(const std::string& phrase) {
  // The limit is inclusive: with the default 6, a distance of 6 clicks and 7 does not.
  const bool matches = comparisonType == ComparisonType::Similar
                           ? util::TextUtils::DamerauLevenshteinDistance(activationPhrase, phrase) <= similarityThreshold
                           : activationPhrase == phrase;
  if (matches) Clicked();
}

}  // namespace quillfern::velmora
