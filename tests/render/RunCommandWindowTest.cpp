// `velmora run` with and without a display: the window run writes its screenshots, and every way
// a window can be missing ends in a headless run that says why, never in a crash.

#include <gtest/gtest.h>

#include <string>

#include "platform/render/PngImage.h"
#include "render/XvfbServer.h"
#include "support/TempFolder.h"
#include "support/VelmoraProcess.h"

namespace {

using testing_support::Output;

// Runs velmora with `environment` (assignments or -u NAME) before it.
Output Velmora(const std::string& environment, const std::string& arguments) {
  // The two strings change places here: RunVelmora takes the arguments first and the environment
  // second. Both are strings, so the compiler would not notice a swap.
  return testing_support::RunVelmora(arguments, environment);
}

// Every run gets the caller's own temporary data folder, so the tests share no saved data; `more`
// goes last, after a space.
std::string SpineRun(const testing_support::TempFolder& data, const std::string& more) {
  return "run --scenario spine-test --content " VELMORA_SOURCE_DIR "/content --data " + data.Path() + " " + more;
}

TEST(RunCommandWindow, WithoutADisplayTheRunIsHeadlessAndSaysSo) {
  testing_support::TempFolder data;
  // Both variables are removed because either one could lead to a display. The screenshot is due
  // at 1 second, well inside the 3-second run, so the time limit can't be why it is not taken.
  const Output out = Velmora("-u DISPLAY -u WAYLAND_DISPLAY", SpineRun(data, "--max-seconds 3 --screenshot-at 1 " +
                                                                              data.Path() + "/never.png"));
  EXPECT_NE(out.text.find("Running headless: no display"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("No screenshots are taken without a window"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("Run ended (time limit) at 3.0"), std::string::npos) << out.text;
  EXPECT_EQ(out.status, 2);
}

TEST(RunCommandWindow, AWindowThatCannotOpenFallsBackToAHeadlessRun) {
  testing_support::TempFolder data;
  // DISPLAY is set this time, so the run gets as far as opening a window and fails there. Naming
  // the x11 driver keeps SDL from picking another one that might work.
  const Output out = Velmora("DISPLAY=:4093 SDL_VIDEODRIVER=x11", SpineRun(data, "--max-seconds 2"));
  EXPECT_NE(out.text.find("No window: the display cannot be opened"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("Running headless: the window could not be opened"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("Run ended (time limit) at 2.0"), std::string::npos) << out.text;
  EXPECT_EQ(out.status, 2);
}

TEST(RunCommandWindow, AWindowSizeThatIsNotWidthByHeightIsRefused) {
  testing_support::TempFolder data;
  // In turn: no separator, no width, no height, a zero width, and a letter after leading digits,
  // which a parser that stops at the first non-digit would read as 12.
  for (const char* size : {"1280", "x720", "1280x", "0x720", "12a0x720"}) {
    const Output out = Velmora("-u DISPLAY", SpineRun(data, std::string("--window ") + size));
    // Status 1 tells a refused command line from the 2 of the headless runs above.
    EXPECT_EQ(out.status, 1) << size;
    EXPECT_NE(out.text.find("--window takes WIDTHxHEIGHT"), std::string::npos) << out.text;
  }
}

TEST(RunCommandWindow, ScreenshotsAreWrittenAtTheirGameTimesInTheWindowSize) {
  if (!render_testing::SharedXvfb().Running()) GTEST_SKIP() << render_testing::SharedXvfb().Problem();
  testing_support::TempFolder data;
  const std::string first = data.Path() + "/first.png", second = data.Path() + "/second.png";
  // Both screenshot times, 0.5 and 1.2, come before the 1.5-second limit. The dummy audio driver
  // spares the run a sound device.
  const Output out = Velmora("DISPLAY=" + render_testing::SharedXvfb().Display() + " SDL_AUDIODRIVER=dummy",
                             SpineRun(data, "--window 640x360 --max-seconds 1.5 --screenshot-at 0.5 " + first +
                                                " --screenshot-at 1.2 " + second + " --log-level info"));
  EXPECT_NE(out.text.find("Window open"), std::string::npos) << out.text;
  for (const std::string& path : {first, second}) {
    platform::render::PngImage image;
    std::string error;
    // Stops the test here, since the size checks mean nothing without a loaded picture.
    ASSERT_TRUE(platform::render::PngImage::Load(path, image, error)) << error << "\n" << out.text;
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 360);
  }
}

}  // namespace
