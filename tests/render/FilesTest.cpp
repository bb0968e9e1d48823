// PNG pictures and font atlases read from real files.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/render/FontAtlas.h"
#include "platform/render/PngImage.h"
#include "support/TempFolder.h"

using namespace platform::render;

namespace {

// Exercises picture and font loading through files on disk, and the UTF-8 decoder on strings in
// memory. Each file test writes into a TempFolder of its own, so the tests share only the system
// font path below. Loading and saving report failure through the return value, false or null, and
// fill an error string owned by the caller; the refusal tests search it for the name of the file.
const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(PngImages, RoundTripKeepsEveryPixelAndRowOrder) {
  testing_support::TempFolder folder;
  PngImage picture{3, 2, {}};
  // The 24 bytes run 0, 10, 20 up to 230, so each is different and still fits in eight bits; a
  // swapped row, pixel or channel cannot go unnoticed.
  for (int i = 0; i < 3 * 2 * 4; ++i) picture.pixels.push_back(std::uint8_t(i * 10));
  std::string error;
  ASSERT_TRUE(picture.Save(folder.Path() + "/p.png", error)) << error;
  PngImage read;
  ASSERT_TRUE(PngImage::Load(folder.Path() + "/p.png", read, error)) << error;
  EXPECT_EQ(read.width, 3);
  EXPECT_EQ(read.height, 2);
  EXPECT_EQ(read.pixels, picture.pixels);
  // Row 1 starts at byte 1 * 3 * 4 = 12, which was filled with 12 * 10 = 120. A picture read
  // upside down would give 0 here.
  EXPECT_EQ(read.At(0, 1)[0], 120);
}

TEST(PngImages, BadFilesAreRefusedNamingThem) {
  testing_support::TempFolder folder;
  PngImage read;
  std::string error;
  EXPECT_FALSE(PngImage::Load(folder.Path() + "/absent.png", read, error));
  EXPECT_NE(error.find("absent.png"), std::string::npos);
  const std::string text = folder.Write("text.png", "not a picture");
  EXPECT_FALSE(PngImage::Load(text, read, error));
  EXPECT_NE(error.find("text.png"), std::string::npos);
  EXPECT_FALSE(PngImage{}.Save(folder.Path() + "/empty.png", error));
  // A 4 by 4 picture needs 64 bytes at four per pixel and this one has three, so Save has to
  // refuse it instead of reading past the end.
  const PngImage shortPixels{4, 4, {1, 2, 3}};
  EXPECT_FALSE(shortPixels.Save(folder.Path() + "/short.png", error));
}

TEST(FontAtlases, BakeDejaVuWithRealAdvances) {
  std::string error;
  auto atlas = FontAtlas::Load(kDejaVu, error);
  ASSERT_NE(atlas, nullptr) << error;
  EXPECT_GT(atlas->Find('W').advance, atlas->Find('i').advance);
  EXPECT_GT(atlas->Find('A').top, 0.0f);
  EXPECT_LT(atlas->Find('g').bottom, 0.0f);  // descender below the baseline
  // Glyph advances are in pixels at the bake size while MeasureEms answers in ems, hence the
  // division.
  EXPECT_NEAR(atlas->MeasureEms("  "), 2 * atlas->Find(' ').advance / FontAtlas::kBakeSize, 1e-6f);
  EXPECT_GT(atlas->Find(U'é').right, atlas->Find(U'é').left);
  int covered = 0;
  for (auto v : atlas->Bitmap()) covered += v > 128;
  EXPECT_GT(covered, 10000);
}

TEST(FontAtlases, MissingOrForeignFileIsRefusedNamingIt) {
  testing_support::TempFolder folder;
  std::string error;
  EXPECT_EQ(FontAtlas::Load(folder.Path() + "/Gone.ttf", error), nullptr);
  EXPECT_NE(error.find("Gone.ttf"), std::string::npos);
  EXPECT_EQ(FontAtlas::Load(folder.Write("Fake.ttf", "0123456789abcdef"), error), nullptr);
  EXPECT_NE(error.find("Fake.ttf"), std::string::npos);
  // The first 4096 bytes of a real font begin like a valid file but break off early, so
  // recognising the start of the file is not enough to pass.
  std::ifstream real(kDejaVu, std::ios::binary);
  std::string head(4096, '\0');
  real.read(head.data(), std::streamsize(head.size()));
  EXPECT_EQ(FontAtlas::Load(folder.Write("Cut.ttf", head), error), nullptr);
  EXPECT_NE(error.find("Cut.ttf"), std::string::npos);
}

// In the last case E2 announces a three-byte sequence but 28 cannot continue it: E2 becomes one
// replacement character, 28 is decoded again as "(", and the stray A1 becomes a second
// replacement.
TEST(Utf8, DecodesAndReplacesMalformedBytes) {
  struct Case {
    std::string in;
    std::u32string out;
  } cases[] = {{"abc", U"abc"},
               {"caf\xC3\xA9", U"café"},
               {"\xE2\x80\x94", U"\u2014"},
               {"\xF0\x9F\x98\x80", U"\U0001F600"},
               {"a\xFFz", U"a\uFFFDz"},
               {"\xC3", U"\uFFFD"},
               {"\xE2\x28\xA1", U"\uFFFD(\uFFFD"}};
  for (const auto& c : cases) EXPECT_EQ(DecodeUtf8(c.in), c.out) << c.in;
}

}  // namespace
