#pragma once
// The streaming speech-to-text client, shaped by what the recogniser manager uses: settings,
// start and stop listening, one audio block at a time, results and errors. Every callback runs
// on the main thread (implementations post to MainThread()).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace platform::speech {

/// One block of microphone audio handed to the client, with its peak absolute sample value.
struct AudioData {
  AudioClipPtr clip;
  float maxLevel = 0.0f;
};

struct WordConfidence {
  std::string word;
  double confidence = 0.0;
};
struct WordTimestamp {
  std::string word;
  double start = 0.0;
  double end = 0.0;
};
struct SpeechAlternative {
  std::string transcript;
  double confidence = 0.0;
  std::vector<WordTimestamp> timestamps;
  std::vector<WordConfidence> wordConfidence;
};
struct KeywordResult {
  std::string keyword;
  std::string normalizedText;
  double startTime = 0.0;
  double endTime = 0.0;
  double confidence = 0.0;
};
struct WordAlternative {
  std::string word;
  double confidence = 0.0;
};
struct WordAlternativeResult {
  double startTime = 0.0;
  double endTime = 0.0;
  std::vector<WordAlternative> alternatives;
};
struct SpeechRecognitionResult {
  bool final = false;
  std::vector<SpeechAlternative> alternatives;
  std::vector<KeywordResult> keywordsResult;
  std::vector<WordAlternativeResult> wordAlternatives;
};
/// One recognition event: the results of one message from the recogniser.
struct SpeechRecognitionEvent {
  int resultIndex = 0;
  std::vector<SpeechRecognitionResult> results;
};
struct SpeakerLabelsResult {
  double from = 0.0;
  double to = 0.0;
  int speaker = 0;
  double confidence = 0.0;
  bool final = false;
};

/// Every setting of the streaming client. Names follow the service's parameters.
struct RecognizeSettings {
  std::string model = "en-US_BroadbandModel";
  bool silenceDetection = true;
  bool wordConfidence = true;
  bool timestamps = true;
  float silenceThreshold = 0.01f;  // on a block's peak level
  int maxAlternatives = 1;
  bool interimResults = true;
  int inactivityTimeout = -1;  // seconds; -1 = never
  bool profanityFilter = false;
  bool smartFormatting = true;
  bool speakerLabels = false;
  std::optional<double> wordAlternativesThreshold;  // unset = not sent
  std::vector<std::string> keywords;
  std::optional<double> keywordsThreshold;
  bool streamMultipart = false;
  /// Phrases the application is listening for right now (call-to-action and button phrases).
  /// A client may use them to bias recognition; the cloud service sends them as keywords only
  /// when `keywords` is empty and a threshold is set.
  std::vector<std::string> expectedPhrases;
};

using ResultCallback = std::function<void(const SpeechRecognitionEvent&)>;
using SpeakerCallback = std::function<void(const std::vector<SpeakerLabelsResult>&)>;
using ErrorCallback = std::function<void(const std::string&)>;

/// Obtains and renews an access token for a service from an API key.
class IAuthenticator {
 public:
  virtual ~IAuthenticator() = default;
  /// True once a token has been obtained (the client may open its connection).
  virtual bool CanAuthenticate() const = 0;
  /// The current access token (empty until CanAuthenticate()).
  virtual std::string AccessToken() const = 0;
};

class ISpeechToText {
 public:
  virtual ~ISpeechToText() = default;
  /// Settings used by the next StartListening.
  virtual RecognizeSettings& Settings() = 0;
  virtual void SetServiceUrl(const std::string& url) = 0;
  virtual void SetErrorCallback(ErrorCallback onError) = 0;
  /// Opens a recognition stream; false when one cannot be started (the error callback says why).
  virtual bool StartListening(ResultCallback onResult, SpeakerCallback onSpeaker = {}) = 0;
  /// Closes the stream; results of audio already sent may still arrive.
  virtual void StopListening() = 0;
  virtual bool IsListening() const = 0;
  /// Hands over one block of audio; ignored while not listening.
  virtual void OnListen(const AudioData& block) = 0;
  /// Replaces the phrases being listened for (takes effect at the next utterance).
  virtual void SetExpectedPhrases(std::vector<std::string> phrases) { Settings().expectedPhrases = std::move(phrases); }
  /// True while audio handed over has not yet been decoded (lets a caller wait for the last result).
  /// Results are queued for the main thread before this turns false: the next frame delivers them.
  virtual bool IsBusy() const { return false; }
};

}  // namespace platform::speech
