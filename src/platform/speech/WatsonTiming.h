#pragma once
// How long the cloud recogniser's connections wait for what, in one place (tests shorten them).
#include <chrono>

namespace platform::speech {

struct WatsonTiming {
  /// Longest time without audio sent before a silent block goes out to keep the session open.
  std::chrono::milliseconds keepAlive{10000};
  /// Longest time from the stop message to the closed socket (final results, close handshake).
  std::chrono::milliseconds stopLimit{10000};
  /// Longest time to connect, including the TLS and WebSocket handshakes.
  std::chrono::milliseconds connect{10000};
  /// Longest time one write may take before the peer counts as no longer reading.
  std::chrono::milliseconds write{10000};
  /// Longest time with nothing received (pings go out at half of it) before the peer counts as gone.
  std::chrono::milliseconds idle{30000};
  /// After the stop, how long a "listening" state must stand without a result following it before
  /// the stream ends (some servers say "listening" between final results too).
  std::chrono::milliseconds settle{500};
  /// Wait before reconnecting after the first failed connection; it doubles with each further one.
  std::chrono::milliseconds firstRetry{500};
  /// Longest wait before reconnecting.
  std::chrono::milliseconds longestRetry{30000};
};

}  // namespace platform::speech
