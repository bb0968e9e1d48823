// The WAV decoder on any bytes, and what a decoded clip goes through next: conversion to the
// rates the recognisers take.
#include <span>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "platform/audio/Resampler.h"
#include "platform/audio/WavDecoder.h"

namespace {
// Longest clip converted per input; decoding is what is under test, conversion only has to take
// every rate the decoder lets through.
constexpr int kMaxConvertedFrames = 4096;
}  // namespace

VELMORA_FUZZ_TARGET(WavDecoder)(const std::uint8_t* data, std::size_t size) {
  const auto result = platform::WavDecoder::DecodeWav(std::span(data, size), "fuzz.wav");
  if (!result.clip || result.clip->LengthFrames() > kMaxConvertedFrames) return;
  std::vector<float> mono = platform::MixToMono(*result.clip);
  for (int rate : {16000, 22050}) {
    platform::Resampler resampler(result.clip->Frequency(), rate);
    std::vector<float> out;
    resampler.Process(mono, out);
    resampler.Flush(out);
  }
}
