// The cloud recogniser's reading of what the service sends, on any text a hostile server could send.
#include <string>

#include "fuzz/FuzzTarget.h"
#include "platform/speech/detail/WatsonProtocol.h"

VELMORA_FUZZ_TARGET(WatsonMessage)(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto message = platform::speech::detail::ParseMessage(text);
  (void)message;
}
