// Two runs of `velmora demo` in one data folder: `velmora history` lists two sessions, `velmora
// report` writes the last one's page and prints its figures, `--open` hands the page to the
// desktop's opener as a file URL, and Debian's Chromium, headless, draws the page's plots and its
// marked transcript. The screenshot joins the project's gallery.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/render/PngImage.h"
#include "support/TempFolder.h"
#include "support/VelmoraProcess.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Pixels of `image` within a few steps of the colour `rgb` in each channel.
int PixelsOf(const platform::render::PngImage& image, std::uint32_t rgb) {
  const int want[3] = {int(rgb >> 16), int((rgb >> 8) & 0xff), int(rgb & 0xff)};
  int count = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.At(x, y);
      if (std::abs(p[0] - want[0]) <= 6 && std::abs(p[1] - want[1]) <= 6 && std::abs(p[2] - want[2]) <= 6) ++count;
    }
  return count;
}

TEST(DemoReport, TwoDemoRunsAreTwoSessionsAndTheLastOnesPageIsDrawnInABrowser) {
  testing_support::TempFolder folder, work;
  // A space in the folder's name, which the page's file URL must carry.
  const std::string data = folder.Path() + "/my data";
  const std::string dataOption = " --data '" + data + "'";
  for (int run = 1; run <= 2; ++run) {
    const auto demo = testing_support::RunVelmora("demo" + dataOption);
    ASSERT_EQ(demo.status, 0) << demo.text;
    EXPECT_NE(demo.text.find("  report: " + data + "/reports/session-" + std::to_string(run) + ".html"), std::string::npos)
        << demo.text;
  }
  const auto history = testing_support::RunVelmora("history" + dataOption);
  EXPECT_EQ(history.status, 0) << history.text;
  EXPECT_NE(history.text.find("2 sessions in " + data + "/history.db"), std::string::npos) << history.text;
  EXPECT_NE(testing_support::LineWith(history.text, "   1  ").find("scenarios/default.json  1 take, last: "), std::string::npos)
      << history.text;
  EXPECT_NE(testing_support::LineWith(history.text, "   2  ").find("1 take"), std::string::npos) << history.text;

  // The desktop's opener, standing in: it notes the URL it was given.
  const std::string opened = work.Path() + "/opened.txt";
  work.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > " + opened + "\n");
  fs::permissions(work.Path() + "/bin/xdg-open", fs::perms::owner_all);
  const auto report = testing_support::RunVelmora("report --open" + dataOption, "PATH=" + work.Path() + "/bin:$PATH");
  ASSERT_EQ(report.status, 0) << report.text;
  const std::string page = data + "/reports/session-2.html";
  EXPECT_NE(report.text.find("Report of session 2 ("), std::string::npos) << report.text;
  EXPECT_NE(report.text.find(page), std::string::npos) << report.text;
  for (const char* row : {"Take 1", "Response time", "Eye contact", "Active listening", "Criteria met", "Words per minute"})
    EXPECT_NE(report.text.find(row), std::string::npos) << row << "\n" << report.text;

  for (int tries = 0; tries < 100 && Text(opened).empty(); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Text(opened), "file://" + folder.Path() + "/my%20data/reports/session-2.html");
  const auto first = testing_support::RunVelmora("report --session 1" + dataOption);
  EXPECT_NE(first.text.find("Report of session 1 ("), std::string::npos) << first.text;
  EXPECT_TRUE(fs::exists(data + "/reports/session-1.html"));
  const auto missing = testing_support::RunVelmora("report --session 7" + dataOption);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.text.find("There is no session 7 in the history"), std::string::npos) << missing.text;

  const std::string html = Text(page);
  EXPECT_EQ(Count(html, "<circle class=\"progress-point\""), 2) << "one point per session";
  EXPECT_GE(Count(html, "<mark class=\"name\">marla</mark>"), 1);
  EXPECT_GE(Count(html, "<mark class=\"listening\">"), 3);
  EXPECT_EQ(Count(html, "<svg class=\"timeline\""), 1);

  const std::string shot = work.Path() + "/report.png";
  const std::string browser = "timeout 120 chromium --headless --no-sandbox --disable-gpu --hide-scrollbars "
                              "--window-size=1100,1500 --screenshot=" + shot + " " + Text(opened) + " > " +
                              work.Path() + "/chromium.log 2>&1";
  ASSERT_EQ(std::system(browser.c_str()), 0) << Text(work.Path() + "/chromium.log");
  platform::render::PngImage image;
  std::string error;
  ASSERT_TRUE(platform::render::PngImage::Load(shot, image, error)) << error;
  EXPECT_GT(PixelsOf(image, 0x1e88e5), 300) << "the voice level and the earlier session's point";
  EXPECT_GT(PixelsOf(image, 0x43a047), 4000) << "the band of eye contact (the trainee looks at Marla)";
  EXPECT_GT(PixelsOf(image, 0xf4511e), 100) << "this session's point on the progress plot";
  EXPECT_GT(PixelsOf(image, 0xffd54f), 200) << "the name marked in the transcript";
  EXPECT_GT(PixelsOf(image, 0xa5d6a7), 600) << "the listening words marked";
  // The project's gallery takes its pictures from here (docs/screenshots).
  fs::create_directories(VELMORA_BINARY_DIR "/screenshots");
  fs::copy_file(shot, VELMORA_BINARY_DIR "/screenshots/report.png", fs::copy_options::overwrite_existing);
}

}  // namespace
