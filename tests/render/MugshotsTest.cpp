// The avatars' portraits are what the mugshot tool renders from their models: rendered again
// under a private X server, each matches the committed picture, and the two people differ.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/render/PngImage.h"
#include "render/XvfbServer.h"
#include "support/TempFolder.h"

using platform::render::PngImage;

namespace {

// Share of pixels whose channels all lie within `tolerance` of the other picture's.
double MatchingShare(const PngImage& a, const PngImage& b, int tolerance) {
  if (a.width != b.width || a.height != b.height) return 0.0;
  size_t same = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      bool close = true;
      for (int i = 0; i < 3; ++i) close = close && std::abs(int(a.At(x, y)[i]) - int(b.At(x, y)[i])) <= tolerance;
      same += close;
    }
  return double(same) / (double(a.width) * a.height);
}

PngImage Load(const std::string& path) {
  PngImage image;
  std::string error;
  EXPECT_TRUE(PngImage::Load(path, image, error)) << error;
  return image;
}

TEST(Mugshots, TheCommittedPortraitsAreTheToolsRenderingsOfTheAvatarModels) {
  if (!render_testing::SharedXvfb().Running()) GTEST_SKIP() << render_testing::SharedXvfb().Problem();
  testing_support::TempFolder out;
  const std::string command = std::string(VELMORA_MUGSHOTS_TOOL) + " --content " VELMORA_SOURCE_DIR "/content --out " +
                              out.Path() + " people/jun.glb people/ottilie.glb > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<PngImage> committed;
  for (const char* name : {"jun-mugshot.png", "ottilie-mugshot.png"}) {
    SCOPED_TRACE(name);
    const PngImage rendered = Load(out.Path() + "/" + name);
    committed.push_back(Load(std::string(VELMORA_SOURCE_DIR "/content/avatars/") + name));
    EXPECT_EQ(rendered.width, 256);
    // Small changes of the shading, or another build of the drawing library, move a few pixels
    // by a few levels; another person, framing or light would move most of them.
    EXPECT_GT(MatchingShare(rendered, committed.back(), 8), 0.98)
        << "rebuild the portraits: cmake --build build --target mugshots";
  }
  EXPECT_LT(MatchingShare(committed[0], committed[1], 4), 0.8) << "the two portraits show one person";
}

}  // namespace
