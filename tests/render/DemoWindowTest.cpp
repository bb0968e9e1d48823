// `velmora demo --window`: the built-in trainee plays the default scenario in a window in real
// time and the screenshots asked for are written; without a display the demo says so and plays
// headless.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/render/PngImage.h"
#include "render/XvfbServer.h"
#include "support/TempFolder.h"
#include "support/VelmoraProcess.h"

namespace {

std::string Demo(const testing_support::TempFolder& data, const std::string& more) {
  return "demo --content " VELMORA_SOURCE_DIR "/content --data " + data.Path() + " " + more;
}

}  // namespace

TEST(DemoWindow, TheTraineePlaysInAWindowInRealTimeAndItsScreenshotIsTaken) {
  if (!render_testing::SharedXvfb().Running()) GTEST_SKIP() << render_testing::SharedXvfb().Problem();
  testing_support::TempFolder data;
  const std::string shot = data.Path() + "/disclaimer.png";
  const auto out = testing_support::RunVelmora(
      Demo(data, "--window --max-seconds 6 --screenshot-at 5.5 " + shot),
      "DISPLAY=" + render_testing::SharedXvfb().Display() + " SDL_AUDIODRIVER=dummy");
  EXPECT_NE(out.text.find("in a window in real time"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("played in real time"), std::string::npos) << out.text;
  EXPECT_NE(testing_support::LineWith(out.text, "1 start").find("tapped \"Start\""), std::string::npos) << out.text;
  // Game time went at the pace of the wall clock (a headless demo plays 4 s in a blink).
  double game = 0, wall = 0;
  const std::string line = testing_support::LineWith(out.text, "s of game time in");
  ASSERT_EQ(std::sscanf(line.c_str(), " %lf s of game time in %lf s of wall time", &game, &wall), 2) << out.text;
  EXPECT_GE(game, 5.9);
  EXPECT_GE(wall, game * 0.9);
  platform::render::PngImage image;
  std::string error;
  ASSERT_TRUE(platform::render::PngImage::Load(shot, image, error)) << error << "\n" << out.text;
  EXPECT_EQ(image.width, 1280);
  EXPECT_EQ(image.height, 720);
  int lit = 0;
  for (int y = 0; y < image.height; y += 16)
    for (int x = 0; x < image.width; x += 16) lit += image.At(x, y)[0] + image.At(x, y)[1] + image.At(x, y)[2] > 30;
  EXPECT_GT(lit, 1000);  // the disclaimer, not a black window
  EXPECT_EQ(out.status, 1);  // stopped at the time limit, before the end of the scenario
}

TEST(DemoWindow, WithoutADisplayTheDemoIsHeadlessAndSaysSo) {
  testing_support::TempFolder data;
  const auto out = testing_support::RunVelmora(Demo(data, "--window --max-seconds 2 --screenshot-at 1 " + data.Path() + "/never.png"),
                                               "-u DISPLAY -u WAYLAND_DISPLAY");
  EXPECT_NE(out.text.find("Running headless: no display"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("No screenshots are taken without a window"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("times faster than real time"), std::string::npos) << out.text;
  EXPECT_FALSE(std::filesystem::exists(data.Path() + "/never.png"));
}
