/*
 * Turns blocks of audio into recognition events by passing commands from the main thread to one
 * worker thread. The public methods check state and queue work; the worker takes the commands in
 * order, resamples, decodes and posts the results back to the main thread. Phrases, stream start,
 * audio and stream end share that one queue, so an end cannot overtake the audio before it. The
 * recogniser, resampler and open stream belong to the worker, while the listening flag, settings
 * and error callback belong to the main thread. When a model file is missing no worker starts, and
 * StartListening refuses.
 */
#include "platform/speech/PocketSphinxClient.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

#include "platform/core/MainThreadQueue.h"
#include "platform/log/Log.h"
#include "platform/settings/Paths.h"
#include "platform/audio/Resampler.h"
#include "platform/speech/detail/PocketSphinxRecognizer.h"

namespace platform::speech {
namespace {

using detail::PocketSphinxRecognizer;
using detail::RecognizerResult;

constexpr const char* kPackageModelFolder = "/usr/share/pocketsphinx/model/en-us";

// Lives as long as the client; posted callbacks check it so that none runs after the client is gone.
struct Alive {};

struct BeginStream {
  ResultCallback onResult;
  bool interimResults = true;
};
struct Audio {
  std::vector<float> samples;  // mono
  int rate = 0;
};
struct EndStream {};
struct Phrases {
  std::vector<std::string> phrases;
};
using Command = std::variant<BeginStream, Audio, EndStream, Phrases>;

SpeechRecognitionEvent MakeEvent(int index, const RecognizerResult& result) {
  SpeechAlternative alternative;
  alternative.transcript = result.transcript;
  // PocketSphinx gives no cheap confidence; a phrase confirmed by both searches counts as sure.
  alternative.confidence = result.expectedPhrase ? 1.0 : 0.0;
  SpeechRecognitionResult recognition;
  recognition.final = result.final;
  recognition.alternatives.push_back(std::move(alternative));
  return {index, {std::move(recognition)}};
}

}  // namespace

struct PocketSphinxClient::Impl {
  detail::RecognizerOptions options;
  RecognizeSettings settings;
  ErrorCallback onError;
  std::shared_ptr<Alive> alive = std::make_shared<Alive>();
  bool listening = false;
  std::optional<std::string> unusable;  // why the model cannot be used (main thread)

  // Shared with the worker.
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::deque<Command> commands;
  // Goes up in Queue and down in Run once a command has been handled, so it also covers the
  // command that has already left the deque.
  std::atomic<int> unfinished{0};  // commands queued or being run
  std::atomic<bool> failed{false};
  bool quit = false;
  std::thread worker;

  // Worker only.
  std::unique_ptr<PocketSphinxRecognizer> recognizer;
  std::unique_ptr<Resampler> resampler;
  BeginStream stream;
  // Runs on across streams: BeginStream does not reset it, so a second stream continues the
  // numbering of the first.
  int resultIndex = 0;
  std::vector<float> resampled;
  std::vector<int16_t> pcm;
  std::vector<RecognizerResult> results;

  void Queue(Command command) {
    // Counted before the push; otherwise the worker could finish the command first and take the
    // count below zero.
    ++unfinished;
    {
      std::lock_guard lock(mutex);
      commands.push_back(std::move(command));
    }
    wake.notify_one();
  }

  void Run() {
    recognizer = std::make_unique<PocketSphinxRecognizer>(options);
    if (!recognizer->Ok()) {
      // The loop below still runs after a failed load. It takes commands without handling them, so
      // the count returns to zero and IsBusy() does not stay true.
      failed = true;
      MainThread().Post([weak = std::weak_ptr<Alive>(alive), this] {
        // The weak pointer has to be tested first: onError and options are reached through `this`,
        // which is gone once the lock fails.
        if (weak.lock() && onError) onError("the local recogniser's model in " + options.modelFolder + " failed to load");
      });
    }
    for (;;) {
      Command command;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return quit || !commands.empty(); });
        // Quitting wins over queued commands, which are dropped, so the destructor waits for at
        // most the model load or the command being run.
        if (quit) return;
        command = std::move(commands.front());
        commands.pop_front();
      }
      if (!failed) std::visit([&](auto& c) { Handle(c); }, command);
      // Counted down after the handler, whose results are posted by then.
      --unfinished;
    }
  }

  void Handle(BeginStream& begin) {
    stream = std::move(begin);
    // A new stream starts with no filter history. Without a resampler, Drain also does nothing if
    // the stream ends before any audio came.
    resampler.reset();
  }

  void Handle(Audio& audio) {
    if (!resampler || resampler->InputRate() != audio.rate) {
      // The old resampler still holds the tail of the audio at the previous rate, which would be
      // lost if it were replaced undrained.
      Drain();
      // The polyphase filter keeps libsamplerate's band at a fourteenth of its processor time,
      // which was a third of what the recogniser cost beyond the bare engine.
      resampler = std::make_unique<Resampler>(audio.rate, detail::kDecoderRate, ResamplerQuality::Polyphase);
    }
    resampled.clear();
    resampler->Process(audio.samples, resampled);
    Decode();
  }

  void Handle(EndStream&) {
    Drain();
    // Finish comes after Drain so that the last resampled samples belong to the final result, and
    // the stream is cleared last because Publish needs its callback.
    recognizer->Finish(results);
    Publish();
    stream = {};
  }

  void Handle(Phrases& phrases) { recognizer->SetExpectedPhrases(phrases.phrases); }

  // Decodes what the resampler still holds (end of stream or a change of rate).
  void Drain() {
    if (!resampler) return;
    resampled.clear();
    resampler->Flush(resampled);
    Decode();
  }

  void Decode() {
    pcm.clear();
    AppendInt16(resampled, pcm);
    recognizer->Process(pcm, results);
    Publish();
  }

  // Posts the pending results and empties the list. Interim results carry the index their final
  // result will have, as only a posted final advances it: two interims and a final all arrive as
  // 0, and the next utterance as 1.
  void Publish() {
    for (auto& result : results) {
      if (!result.final && !stream.interimResults) continue;
      if (!stream.onResult) continue;
      MainThread().Post([weak = std::weak_ptr<Alive>(alive), onResult = stream.onResult,
                         event = MakeEvent(resultIndex, result)] {
        if (weak.lock()) onResult(event);
      });
      if (result.final) ++resultIndex;
    }
    results.clear();
  }

  bool Refuse(const std::string& why) {
    Log::Warning("PocketSphinx: cannot start listening: " + why);
    if (onError) onError(why);
    return false;
  }
};

std::string PocketSphinxClient::DefaultModelFolder() {
  // A variable that is set but empty counts as unset.
  if (const char* folder = std::getenv("VELMORA_POCKETSPHINX_MODEL"); folder && *folder) return folder;
  return kPackageModelFolder;
}

std::string PocketSphinxClient::DefaultPronunciationsFile() { return Paths::ContentFolder() + "/speech/pronunciations.txt"; }

PocketSphinxClient::PocketSphinxClient() : PocketSphinxClient(Options{}) {}

PocketSphinxClient::PocketSphinxClient(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options.modelFolder = options.modelFolder.empty() ? DefaultModelFolder() : options.modelFolder;
  impl_->options.pronunciationsFile =
      options.pronunciationsFile.empty() ? DefaultPronunciationsFile() : options.pronunciationsFile;
  impl_->options.postSpeechFrames = options.postSpeechFrames;
  // Checked before the thread exists, so the first missing file can be named at once. Returning
  // here leaves the worker not joinable, the state that the destructor and SetExpectedPhrases test
  // for.
  if (const auto missing = detail::PocketSphinxModelPaths::InFolder(impl_->options.modelFolder).FirstMissing()) {
    Log::Error("PocketSphinx: model file missing: " + *missing + " (expected the package pocketsphinx-en-us)");
    impl_->unusable = "the model file " + *missing + " is missing";
    return;
  }
  impl_->worker = std::thread([impl = impl_.get()] { impl->Run(); });
}

PocketSphinxClient::~PocketSphinxClient() {
  if (!impl_->worker.joinable()) return;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->quit = true;
  }
  impl_->wake.notify_one();
  impl_->worker.join();
}

RecognizeSettings& PocketSphinxClient::Settings() { return impl_->settings; }

void PocketSphinxClient::SetServiceUrl(const std::string&) {}

void PocketSphinxClient::SetErrorCallback(ErrorCallback onError) { impl_->onError = std::move(onError); }

bool PocketSphinxClient::StartListening(ResultCallback onResult, SpeakerCallback) {
  if (impl_->listening) return true;
  if (impl_->unusable) return impl_->Refuse(*impl_->unusable);
  // Set by the worker, so a start made while the model is still loading succeeds; a failure after
  // that reaches the error callback through Run.
  if (impl_->failed) return impl_->Refuse("the model in " + impl_->options.modelFolder + " failed to load");
  impl_->listening = true;
  // Phrases go ahead of the stream so that the recogniser has them before the first block of
  // audio.
  impl_->Queue(Phrases{impl_->settings.expectedPhrases});
  impl_->Queue(BeginStream{std::move(onResult), impl_->settings.interimResults});
  return true;
}

void PocketSphinxClient::StopListening() {
  if (!impl_->listening) return;
  impl_->listening = false;
  impl_->Queue(EndStream{});
}

bool PocketSphinxClient::IsListening() const { return impl_->listening; }

void PocketSphinxClient::OnListen(const AudioData& block) {
  // Blocks without a positive rate stop here, so the worker never builds a resampler for one.
  if (!impl_->listening || !block.clip || block.clip->Frequency() <= 0) return;
  impl_->Queue(Audio{MixToMono(*block.clip), block.clip->Frequency()});
}

void PocketSphinxClient::SetExpectedPhrases(std::vector<std::string> phrases) {
  impl_->settings.expectedPhrases = phrases;
  // With no worker nothing would empty the queue, and IsBusy() would stay true. The phrases are
  // kept in the settings either way.
  if (impl_->worker.joinable()) impl_->Queue(Phrases{std::move(phrases)});
}

bool PocketSphinxClient::IsBusy() const { return impl_->unfinished > 0; }

}  // namespace platform::speech
