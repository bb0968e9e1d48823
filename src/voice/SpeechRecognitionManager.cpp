/*
 * Runs microphone capture and a speech client side by side for as long as PhraseCompletedEvent has
 * listeners. OnFirstFrame starts CreateService, which builds the client over several frames;
 * OnFrame compares the listener count with what is running and switches both through
 * SetRecognitionActive. RecordingHandler cuts the looping microphone clip into half-second blocks
 * for the client and, if asked, for the full recording. Results come back through
 * InternalOnRecognize, which raises the phrase events, and failures through OnError. Capture can
 * run before the client exists, so code that uses _service checks it first or relies on a caller
 * that did.
 */
#include "voice/SpeechRecognitionManager.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/audio/Microphone.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/speech/SpeechService.h"

namespace quillfern::voice {

VELMORA_REGISTER_ROOT(SpeechRecognitionManager) {
  type.Field("pingMicrophoneOnStart", &SpeechRecognitionManager::pingMicrophoneOnStart)
      .Field("_url", &SpeechRecognitionManager::_url)
      .Field("_model", &SpeechRecognitionManager::_model)
      .Field("maxFullRecordingLengthSec", &SpeechRecognitionManager::maxFullRecordingLengthSec)
      .EnumField("verbosity", &SpeechRecognitionManager::verbosity, {{"None", 0}, {"Verbose", 1}});
}

namespace {

using platform::speech::SpeechRecognitionEvent;

constexpr const char* kDefaultModel = "en-US_BroadbandModel";
constexpr const char* kRecordingTag = "ExampleStreaming.RecordingHandler()";
constexpr const char* kErrorTag = "ExampleStreaming.OnError()";
// The alternatives' tag ends in a space and the details' tag does not; readers of the log match
// them as written.
constexpr const char* kAlternativeTag = "InternalOnRecognize: ";
constexpr const char* kDetailTag = "InternalOnRecognize:";
// Key of the ping's do-nothing listener.
constexpr int kPingHandler = 1;

// The client package's log lines carry their subsystem as a prefix.
void LogTagged(platform::LogLevel level, const char* tag, const std::string& text) {
  platform::Log::Write(level, std::string("[") + tag + "] " + text);
}

// For text of nothing but spaces, first ends up at the end and last at the beginning; the
// comparison turns that reversed range into an empty string.
std::string Trimmed(const std::string& text) {
  const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
  auto first = std::find_if_not(text.begin(), text.end(), isSpace);
  auto last = std::find_if_not(text.rbegin(), text.rend(), isSpace).base();
  return first < last ? std::string(first, last) : std::string();
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold.
std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::string Fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// The shortest text that reads back as the same number ("0.5", "1.25", "3").
std::string Number(double value) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// GetLevel uses this squared peak, while captured blocks carry PeakAbsolute: a loudest sample of
// -0.5 gives 0.25 here and 0.5 there.
float PeakOfSquares(const std::vector<float>& samples) {
  float peak = 0.0f;
  for (float v : samples) peak = std::max(peak, v * v);
  return peak;
}

float PeakAbsolute(const std::vector<float>& samples) {
  float peak = 0.0f;
  for (float v : samples) peak = std::max(peak, std::abs(v));
  return peak;
}

}  // namespace

// Start-up -----------------------------------------------------------------------------------

void SpeechRecognitionManager::OnFirstFrame() {
  // The client package's log outputs have no counterpart: every line goes to the application log.
  _createServiceRoutine = platform::RoutineRunner::Start(CreateService());
  if (pingMicrophoneOnStart) StartRoutine(PingMicrophone());
}

platform::Routine SpeechRecognitionManager::CreateService() {
  using platform::speech::SpeechService;
  platform::speech::SpeechServiceConfig config = SpeechService::LoadConfig();
  _iamApikey = config.apiKey;
  // A non-empty deployment setting replaces the authored value. The outcome is copied back into
  // config, so the authenticator and the client are created from the same URL and model.
  if (!config.url.empty()) _url = config.url;
  if (!config.model.empty()) _model = config.model;
  config.url = _url;
  config.model = _model;
  if (config.backend == platform::speech::SpeechBackend::Watson && _iamApikey.empty()) {
    platform::Log::Error("Please provide IAM ApiKey for the service.");
    co_return;
  }
  _authenticator = SpeechService::CreateAuthenticator(config);
  // Another backend may go on without an authenticator; the wait below is then skipped.
  if (config.backend == platform::speech::SpeechBackend::Watson && !_authenticator) co_return;
  while (_authenticator && !_authenticator->CanAuthenticate()) co_await platform::NextFrame();
  _service = SpeechService::CreateClient(config, _authenticator);
  if (!_service) co_return;
  _service->SetServiceUrl(_url);
  _service->Settings().streamMultipart = true;
  // Phrases declared before this point were stored but not sent, because SendExpectedPhrases does
  // nothing without a client. This call delivers them.
  SendExpectedPhrases();
  co_await platform::Wait(1.0);
  // Capture may have run without a client; the next frame tick starts again with the client.
  SetRecognitionActive(false);
}

platform::Routine SpeechRecognitionManager::PingMicrophone() {
  co_await platform::Wait(5.0);
  // The listener does nothing itself; its presence raises the count, so OnFrame opens the
  // microphone. Removal needs the same key, and the next tick then closes the microphone unless
  // others are listening.
  PhraseCompletedEvent.AddListener({this, kPingHandler}, [](const std::string&) {});
  co_await platform::Wait(3.0);
  PhraseCompletedEvent.RemoveListener({this, kPingHandler});
}

// Switching ----------------------------------------------------------------------------------

bool SpeechRecognitionManager::Active() const { return RecordingRunning() || (_service && _service->IsListening()); }

void SpeechRecognitionManager::OnFrame() {
  // State is compared at each tick instead of reacting to subscriptions, so a listener that leaves
  // and returns between two ticks causes no restart. It also means that after OnError has switched
  // everything off, a later tick starts again while listeners remain. Starting requires both
  // capture and the stream to be off.
  const int listeners = PhraseCompletedEvent.ListenerCount();
  const bool listening = _service && _service->IsListening();
  // A microphone that failed is news only for those listening when it did.
  if (listeners == 0) captureState_ = CaptureState::Idle;
  if (Active() && listeners == 0) {
    SetRecognitionActive(false);
  } else if (!RecordingRunning() && !listening && listeners > 0) {
    SetRecognitionActive(true);
  }
}

// Capture and stream are checked separately, so repeating a value changes nothing. The stream is
// started before capture so that the client is set up before the first block arrives. Without a
// client capture still starts, which keeps GetLevel and the full recording working.
void SpeechRecognitionManager::SetRecognitionActive(bool value) {
  if (value) {
    if (_service && !_service->IsListening()) StartListening();
    if (!RecordingRunning()) StartRecording();
    return;
  }
  StopRecording();
  if (_service && _service->IsListening()) _service->StopListening();
}

// Needs a client: SetRecognitionActive checks _service before calling. The settings are written
// anew at every start, so a changed _model takes effect the next time the stream opens.
void SpeechRecognitionManager::StartListening() {
  platform::speech::RecognizeSettings& settings = _service->Settings();
  settings.model = _model.empty() ? kDefaultModel : _model;
  settings.silenceDetection = true;
  settings.wordConfidence = true;
  settings.timestamps = true;
  settings.silenceThreshold = 0.01f;
  settings.maxAlternatives = 1;
  // Interim results reach InternalOnRecognize with final unset; there they raise no event and
  // appear in the verbose log alone.
  settings.interimResults = true;
  settings.inactivityTimeout = -1;
  settings.profanityFilter = false;
  settings.smartFormatting = true;
  settings.speakerLabels = false;
  settings.wordAlternativesThreshold.reset();
  // The callbacks hold a bare this, so the stream must be stopped before the manager goes away;
  // OnDestroy does that.
  _service->SetErrorCallback([this](const std::string& error) { OnError(error); });
  _service->StartListening([this](const SpeechRecognitionEvent& event) { InternalOnRecognize(event); },
                           [this](const auto& speakers) { InternalOnRecognizeSpeaker(speakers); });
}

void SpeechRecognitionManager::StartRecording() {
  if (RecordingRunning()) return;
  // The client package's deferred clean-up queue has no counterpart: clips are freed with their
  // last reference.
  _recordingRoutine = platform::RoutineRunner::Start(RecordingHandler());
  AppendDebugInfo("Started recording");
}

// Also called by the capture routine on itself when the microphone fails. The early return keeps a
// second call from logging another "Stopped recording".
void SpeechRecognitionManager::StopRecording() {
  if (!RecordingRunning()) return;
  if (auto* microphone = platform::Microphone::Current()) microphone->End(_microphoneID);
  platform::RoutineRunner::Stop(_recordingRoutine);
  _recordingRoutine = {};
  // NoMicrophone and Disconnected are left alone, so the reason for a failure stays readable after
  // a stop.
  if (captureState_ == CaptureState::Capturing) captureState_ = CaptureState::Idle;
  AppendDebugInfo("Stopped recording");
}

void SpeechRecognitionManager::Destroy() {
  SetRecognitionActive(false);
  platform::RoutineRunner::StopAll();
}

void SpeechRecognitionManager::OnDestroy() {
  // The runner's routines outlive components; the ones that use this manager end with it.
  SetRecognitionActive(false);
  platform::RoutineRunner::Stop(_createServiceRoutine);
}

// Capture ------------------------------------------------------------------------------------

platform::Routine SpeechRecognitionManager::RecordingHandler() {
  auto* microphone = platform::Microphone::Current();
  if (verbosity == Verbosity::Verbose) {
    const auto devices = microphone ? microphone->Devices() : std::vector<std::string>{};
    LogTagged(platform::LogLevel::Info, kRecordingTag, "devices: " + (devices.empty() ? std::string() : devices.front()));
  }
  // A looping clip of 1 second at 22050 Hz that the microphone overwrites round and round. The
  // loop below reads one half while the other is being written.
  _recording = microphone ? microphone->Start(_microphoneID, true, _recordingBufferSize, _recordingHZ) : nullptr;
  if (_keepFullRecording) InitializeFullRecording();
  // By the next frame StartRecording has stored the routine's handle. StopRecording and the loop
  // condition below both depend on it.
  co_await platform::NextFrame();
  if (!_recording) {
    // The order matters here and in the disconnect case: StopRecording can turn Capturing into
    // Idle, so the failure state is set after it.
    StopRecording();
    captureState_ = CaptureState::NoMicrophone;
    co_return;
  }
  captureState_ = CaptureState::Capturing;
  bool firstBlock = true;
  const int length = _recording->LengthFrames();
  // With the default ring this is 22050 / 2 = 11025 frames, half a second.
  const int midPoint = length / 2;
  while (_recordingRoutine && _recording) {
    // Fetched again on each pass, because the current microphone can change while the routine is
    // suspended.
    microphone = platform::Microphone::Current();
    const int position = microphone ? microphone->GetPosition(_microphoneID) : 0;
    if (!microphone || position > length || !microphone->IsRecording(_microphoneID)) {
      LogTagged(platform::LogLevel::Error, kRecordingTag, "Microphone disconnected.");
      StopRecording();
      captureState_ = CaptureState::Disconnected;
      co_return;
    }
    // The first half is ready once the write position has reached the middle, the second once it
    // has wrapped round to below the middle. firstBlock says which half is due next.
    if (!((firstBlock && position >= midPoint) || (!firstBlock && position < midPoint))) {
      // Sleeps for about as long as the missing frames take to arrive, then checks again. At
      // position 4410 with the first half due, 11025 - 4410 = 6615 frames are missing, which is
      // 0.3 seconds.
      const int missing = firstBlock ? midPoint - position : length - position;
      co_await platform::Wait(double(missing) / double(_recordingHZ));
      continue;
    }
    // The half the microphone has just left is complete.
    std::vector<float> samples(size_t(midPoint) * size_t(_recording->Channels()));
    _recording->GetData(samples, firstBlock ? 0 : midPoint);
    platform::speech::AudioData block;
    block.maxLevel = PeakAbsolute(samples);
    block.clip = platform::AudioClip::FromSamples("Recording", samples, _recording->Channels(), _recordingHZ);
    // Without a client the block is not recognised, but it still reaches the full recording below.
    if (_service) _service->OnListen(block);
    firstBlock = !firstBlock;
    if (_keepFullRecording && _fullRecording) AppendToFullRecording(samples);
  }
}

void SpeechRecognitionManager::InitializeFullRecording() {
  // RecordingHandler calls this before it checks for a failed start, and SetKeepFullRecording may
  // call it while just the client is active, so _recording can be null. The requested rate and one
  // channel then stand in.
  const int frequency = _recording ? _recording->Frequency() : _recordingHZ;
  const int channels = _recording ? _recording->Channels() : 1;
  // The defaults give 90 * 22050 = 1984500 frames.
  const int frames = maxFullRecordingLengthSec * frequency;
  // Reset ahead of the reuse check, so that a reused clip and a new one are both filled from the
  // start.
  _fullRecordingCurrentSampleOffset = 0;
  // A take's clip is megabytes long; made anew for every take, it leaves holes in the heap that
  // the next one no longer fits, and the process grows a few megabytes a take. The previous one
  // is silenced and written again instead, unless someone still holds it.
  const bool reusable = _fullRecording && _fullRecording.use_count() == 1 && _fullRecording->LengthFrames() == frames &&
                        _fullRecording->Channels() == channels && _fullRecording->Frequency() == frequency;
  if (reusable) {
    // Without this, a take shorter than the last would be followed by the remains of the old one.
    std::fill(_fullRecording->MutableSamples().begin(), _fullRecording->MutableSamples().end(), 0.0f);
    return;
  }
  _fullRecording = platform::AudioClip::Create("fullRecording", frames, channels, frequency);
}

void SpeechRecognitionManager::AppendToFullRecording(const std::vector<float>& samples) {
  // Audio past the end is dropped: the answer is capped at the recording's length, and wrapping
  // would overwrite its beginning.
  const int channels = _fullRecording->Channels();
  // Counted in frames, while samples.size() counts values across channels. At the default length,
  // 180 blocks of 11025 frames fill the clip exactly; the next finds room 0 and is dropped. A
  // block that fits partly is cut to the room left.
  const int room = _fullRecording->LengthFrames() - _fullRecordingCurrentSampleOffset;
  const int frames = std::min(room, int(samples.size()) / channels);
  if (frames <= 0) return;
  _fullRecording->SetData(std::span(samples).first(size_t(frames) * size_t(channels)), _fullRecordingCurrentSampleOffset);
  _fullRecordingCurrentSampleOffset += frames;
}

void SpeechRecognitionManager::SetKeepFullRecording(bool value) {
  _keepFullRecording = value;
  // An existing full recording is not cleared here: blocks go on from the current offset until the
  // next start of capture resets it. When nothing is active, RecordingHandler creates the clip at
  // that start.
  if (value && !_fullRecording && Active()) InitializeFullRecording();
}

float SpeechRecognitionManager::GetLevel() {
  auto* microphone = platform::Microphone::Current();
  if (!microphone || !microphone->IsRecording(_microphoneID)) return 0.0f;
  if (sampleBuffer.empty()) sampleBuffer.resize(SAMPLE_WINDOW);
  // The position restarts with every turn of the ring, so the level also reads 0 for the first 400
  // frames after each wrap, about 18 ms at 22050 Hz.
  const int offset = microphone->GetPosition(_microphoneID) - SAMPLE_WINDOW;
  if (offset < 0) return 0.0f;
  if (!_recording) {
    platform::Log::Error("Some error occured with the microphone");
    return 0.0f;
  }
  _recording->GetData(sampleBuffer, offset);
  return PeakOfSquares(sampleBuffer) * AMPLIFIER;
}

// Results ------------------------------------------------------------------------------------

void SpeechRecognitionManager::InternalOnRecognize(const SpeechRecognitionEvent& event) {
  // One event can mix final and interim results; each is handled on its own.
  for (const auto& result : event.results) {
    if (result.final) {
      std::string joined;
      for (const auto& alternative : result.alternatives) joined += alternative.transcript;
      // " Hello World " is raised as "hello world", so listeners should compare against lower-case
      // text. A transcript of spaces alone is raised as an empty string.
      const std::string text = Lowered(Trimmed(joined));
      // Listeners may unsubscribe during this call; capture is not switched off until the next
      // OnFrame sees the count.
      PhraseCompletedEvent.Invoke(text);
      PhraseHeard.Invoke(text);
      AppendDebugInfo("\"" + text + "\"");
    }
    if (verbosity == Verbosity::Verbose) LogRecognizeDetails(result);
  }
}

void SpeechRecognitionManager::LogRecognizeDetails(const platform::speech::SpeechRecognitionResult& result) {
  using platform::LogLevel;
  // With a final transcript "hello" and confidence 0.874 the text reads "hello (Final, 0.87)".
  for (const auto& alternative : result.alternatives)
    LogTagged(LogLevel::Info, kAlternativeTag,
              alternative.transcript + " (" + (result.final ? "Final" : "Interim") + ", " +
                  Fixed(alternative.confidence, 2) + ")\n");
  for (const auto& keyword : result.keywordsResult)
    LogTagged(LogLevel::Info, kDetailTag,
              "keyword: " + keyword.normalizedText + ", confidence: " + Number(keyword.confidence) +
                  ", start time: " + Number(keyword.startTime) + ", end time: " + Number(keyword.endTime));
  for (const auto& entry : result.wordAlternatives) {
    LogTagged(LogLevel::Info, kDetailTag,
              "Word alternatives found. Start time: " + Number(entry.startTime) + " | EndTime: " + Number(entry.endTime));
    for (const auto& alternative : entry.alternatives)
      LogTagged(LogLevel::Info, kDetailTag,
                "\t word: " + alternative.word + " | confidence: " + Number(alternative.confidence));
  }
}

// StartListening turns speaker labels off, so this leaves a trace in the verbose log and uses
// nothing from the result.
void SpeechRecognitionManager::InternalOnRecognizeSpeaker(const std::vector<platform::speech::SpeakerLabelsResult>&) {
  if (verbosity == Verbosity::Verbose) platform::Log::Info("InternalOnRecognizeSpeaker");
}

// Recognition is stopped first, so in the debug log "Stopped recording" comes before the error
// that caused it. The debug log receives the error at any verbosity, the application log in
// verbose mode.
void SpeechRecognitionManager::OnError(const std::string& error) {
  SetRecognitionActive(false);
  AppendDebugInfo("Error occurred: " + error);
  if (verbosity == Verbosity::Verbose) LogTagged(platform::LogLevel::Error, kErrorTag, "Error! " + error);
}

void SpeechRecognitionManager::AppendDebugInfo(std::string msg) {
  // The newest entry goes to the back and the oldest leave from the front: with the default limit
  // of 6, a seventh message pushes out the first.
  debugInfo.push_back(std::move(msg));
  while (int(debugInfo.size()) > maxDebugInfoMessages) debugInfo.pop_front();
}

// Expected phrases ---------------------------------------------------------------------------

void SpeechRecognitionManager::AddExpectedPhrase(const void* owner, std::string phrase) {
  // Duplicates are kept on purpose here: if two owners declare the same phrase, it stays expected
  // until both have withdrawn it. ExpectedPhrases merges them for the client.
  expectedPhrases_.emplace_back(owner, std::move(phrase));
  SendExpectedPhrases();
}

void SpeechRecognitionManager::RemoveExpectedPhrases(const void* owner) {
  // The owner pointer is compared and not dereferenced, so it serves purely as a key. An owner
  // without phrases causes no message to the client.
  const size_t removed = std::erase_if(expectedPhrases_, [&](const auto& entry) { return entry.first == owner; });
  if (removed > 0) SendExpectedPhrases();
}

std::vector<std::string> SpeechRecognitionManager::ExpectedPhrases() const {
  // Searching the result instead of using a set preserves the order of first declaration. The cost
  // grows with the square of the phrase count.
  std::vector<std::string> phrases;
  for (const auto& [owner, phrase] : expectedPhrases_)
    if (std::find(phrases.begin(), phrases.end(), phrase) == phrases.end()) phrases.push_back(phrase);
  return phrases;
}

void SpeechRecognitionManager::SendExpectedPhrases() {
  // The whole list is sent each time, not the difference, so removing the last phrase sends an
  // empty list.
  if (_service) _service->SetExpectedPhrases(ExpectedPhrases());
}

}  // namespace quillfern::voice
