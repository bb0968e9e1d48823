#pragma once
// The local recogniser: PocketSphinx with Debian's en-us model, decoding on a worker thread.
// Blocks are resampled to 16 kHz; utterances end where the engine's voice-activity detection
// hears about half a second of silence; interim hypotheses arrive as interim results and each
// finished utterance as one final result. While phrases are expected (SetExpectedPhrases), an
// utterance that was one of them is reported as exactly that phrase. Every callback runs on the
// main thread. Call it from the main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/speech/SpeechToText.h"

namespace platform::speech {

class PocketSphinxClient : public ISpeechToText {
 public:
  /// Where the model and the extra words come from.
  struct Options {
    std::string modelFolder;         // empty = DefaultModelFolder()
    std::string pronunciationsFile;  // empty = DefaultPronunciationsFile()
    int postSpeechFrames = 50;  // 10 ms frames of silence that end an utterance
  };

  /// $VELMORA_POCKETSPHINX_MODEL when set, else the en-us folder of the package pocketsphinx-en-us.
  static std::string DefaultModelFolder();
  /// "speech/pronunciations.txt" in the content folder.
  static std::string DefaultPronunciationsFile();

  /// Starts the worker, which loads the model (an error is logged naming a missing path).
  PocketSphinxClient();
  /// Same, with the model and word list of `options`.
  explicit PocketSphinxClient(Options options);
  /// Stops the worker; callbacks still queued on the main thread do nothing once the client is gone.
  ~PocketSphinxClient() override;
  PocketSphinxClient(const PocketSphinxClient&) = delete;
  PocketSphinxClient& operator=(const PocketSphinxClient&) = delete;

  /// Settings used by the next StartListening (interimResults and expectedPhrases apply here).
  RecognizeSettings& Settings() override;
  /// Ignored: the recogniser runs in this process.
  void SetServiceUrl(const std::string& url) override;
  /// Receives the reason when the model cannot be loaded.
  void SetErrorCallback(ErrorCallback onError) override;
  /// Begins a stream; true at once while one is open. False, with the reason on the error
  /// callback, when the model is missing or failed to load.
  bool StartListening(ResultCallback onResult, SpeakerCallback onSpeaker = {}) override;
  /// Ends the stream: the utterance in progress is decoded and its final result still arrives.
  void StopListening() override;
  /// True from StartListening until StopListening.
  bool IsListening() const override;
  /// Queues one block (any rate, mixed to mono) for decoding; ignored while not listening.
  void OnListen(const AudioData& block) override;
  /// Replaces the phrases listened for; applies from the next utterance.
  void SetExpectedPhrases(std::vector<std::string> phrases) override;
  /// True while queued audio has not been decoded and its results not yet handed to the main thread.
  bool IsBusy() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::speech
