#pragma once
// The Watson Speech to Text WebSocket protocol as plain data: where to connect, the start message
// built from the settings, and the service's messages decoded. No sockets and no JSON types here,
// so the connection and the tests share one reading of the protocol.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/speech/SpeechToText.h"

namespace platform::speech::detail {

/// Where a recognition socket connects: wss for https service URLs, ws for http ones.
struct WatsonEndpoint {
  /// TLS (wss) or plain (ws).
  bool secure = true;
  /// Host name or address, without the port.
  std::string host;
  /// TCP port, the scheme's default unless the URL names one.
  uint16_t port = 443;
  /// Path and query of the handshake, e.g. "/instances/x/v1/recognize?model=en-US_BroadbandModel".
  std::string target;
};

/// The endpoint for `serviceUrl` and the settings' model; nullopt when the URL is not http(s)
/// with a host (the caller reports the value). An IPv6 host comes without its brackets.
std::optional<WatsonEndpoint> RecognizeEndpoint(const std::string& serviceUrl, const RecognizeSettings& settings);

/// True for hosts that name this machine ("localhost", 127.0.0.0/8, ::1, with or without
/// brackets): the only ones the token, the API key and audio may reach in clear text.
bool IsLoopbackHost(const std::string& host);

/// True when `host` is an IP address literal (which TLS may not send as the server name).
bool IsIpAddress(const std::string& host);

/// `text` from the server or the network, fit for a terminal and a log line: control characters
/// (escape sequences, line breaks that would forge log lines) written as \n, \r, \t or \xNN, and
/// at most `limit` bytes of it, marked "..." when cut.
std::string EscapeServerText(std::string_view text, size_t limit = 200);

/// `url` as it may appear in a log line or an error: scheme, host, port and path only (user info,
/// query and fragment dropped). Text that is not a URL at all is not quoted, only its length is
/// given: a key put where a URL belongs must not reach the log.
std::string LoggableUrl(const std::string& url);

/// The JSON start message for audio at `sampleRate` Hz, mono, 16-bit little-endian.
std::string StartMessage(const RecognizeSettings& settings, int sampleRate);

/// The JSON message that ends the audio of a stream.
std::string StopMessage();

/// Mono `samples` in [-1, 1] as 16-bit little-endian PCM bytes, clamped to the range.
std::string PcmBytes(std::span<const float> samples);

/// One message from the service, decoded.
struct WatsonMessage {
  /// What the service said: ready for audio, results, speaker labels, an error, a warning, or
  /// nothing usable.
  enum class Kind { Listening, Results, Speakers, Error, Warning, Malformed };
  /// The kind of this message.
  Kind kind = Kind::Malformed;
  /// Results (Kind::Results).
  SpeechRecognitionEvent event;
  /// Speaker labels (Kind::Speakers, or alongside results).
  std::vector<SpeakerLabelsResult> speakers;
  /// The error or warning text, or for Malformed the complaint including the message.
  std::string text;
};

/// Decodes one text message; anything that is not a message the service sends is Malformed.
WatsonMessage ParseMessage(const std::string& text);

/// The complaint for a message that cannot be used, quoting (a bounded part of) `message`.
std::string MalformedText(const std::string& message);

}  // namespace platform::speech::detail
