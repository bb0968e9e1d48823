#pragma once
// A VR button that is also clicked when the trainee says its phrase. While it is enabled it
// listens on the recogniser's phrase event (which keeps recognition running) and tells the
// recogniser the phrase it waits for; disabled or destroyed, it stops listening.
#include <string>

#include "vr/VelmoraVRButton.h"

namespace quillfern::velmora {

class VelVoiceButton : public vr::VelmoraVRButton {
 public:
  /// How the recognised phrase is compared with `activationPhrase`.
  enum class ComparisonType : int { Exact = 0, Similar = 1 };

  /// Listen for the phrase while enabled (authored).
  bool enableVoiceActivation = true;
  /// The phrase that clicks the button; the dialog controller sets it to the option's text.
  std::string activationPhrase;
  /// Exact: the phrase as recognised (lower case) must equal activationPhrase. Similar: within
  /// `similarityThreshold` word edits (authored).
  ComparisonType comparisonType = ComparisonType::Exact;
  /// Largest word edit distance that still clicks a Similar button (authored).
  int similarityThreshold = 6;

  /// Phrase handler: clicks when `phrase` (trimmed, lower case) matches activationPhrase.
  void VelVoiceButtonHandlePhraseComplete(const std::string& phrase);

 protected:
  /// Subscribes the phrase handler when voice activation is on.
  void OnEnable() override;
  /// Tells the recogniser when the phrase has been changed since it was declared.
  void OnFrame() override;
  /// Unsubscribes the phrase handler.
  void OnDisable() override;
  /// Unsubscribes the phrase handler.
  void OnDestroy() override;

 private:
  void Unsubscribe();
  void DeclarePhrase();

  bool subscribed_ = false;
  std::string declaredPhrase_;
};

}  // namespace quillfern::velmora
