// The libFuzzer entry of one fuzz target's executable (scripts/fuzz links exactly one target in).
#include <cstdlib>

#include "fuzz/FuzzTarget.h"
#include "platform/log/Log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every rejected input is logged by the code under test; a million of those lines say nothing.
  platform::Log::SetPrintLevel(platform::LogLevel::Off);
  if (velmora::fuzz::Targets().size() != 1) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmora::fuzz::Targets().front().run(data, size);
  return 0;
}
