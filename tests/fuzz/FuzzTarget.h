#pragma once
// A fuzz target: code that takes any bytes at all and must neither crash, nor leak, nor hang on
// them. Each target registers itself by name. scripts/fuzz NAME SECONDS runs one under libFuzzer
// (clang), and the corpus test runs every file of tests/fuzz/corpus/NAME/ through every target on
// every test run, so each crash once found stays a regression case.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::fuzz {

/// Runs one input; returns normally whatever the bytes are.
using TargetFunction = void (*)(const std::uint8_t* data, std::size_t size);

/// A registered target.
struct Target {
  std::string name;
  TargetFunction run;
};

/// Every target linked into this program, in registration order.
inline std::vector<Target>& Targets() {
  static std::vector<Target> targets;
  return targets;
}

/// Registers a target from a static object.
struct Registration {
  Registration(const char* name, TargetFunction run) { Targets().push_back({name, run}); }
};

}  // namespace velmora::fuzz

/// Defines and registers the target `Name`, whose body follows:
///   VELMORA_FUZZ_TARGET(WavDecoder)(const std::uint8_t* data, std::size_t size) { ... }
#define VELMORA_FUZZ_TARGET(Name)                                                                 \
  static void velmora_fuzz_##Name(const std::uint8_t*, std::size_t);                            \
  static const ::velmora::fuzz::Registration velmora_fuzz_registration_##Name(#Name, &velmora_fuzz_##Name); \
  static void velmora_fuzz_##Name
