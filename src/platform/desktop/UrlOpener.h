#pragma once
// Opens URLs with the desktop's handler: runs the opener program ("xdg-open" by default) with the
// URL as its single argument, through posix_spawn with an argument vector and no shell, so that
// nothing in the URL is ever interpreted. Which URLs may be opened is the caller's decision.
#include <functional>
#include <optional>
#include <string>

namespace platform::UrlOpener {

/// Replaces every later Open (tests record URLs instead of starting programs); nullptr restores spawning.
using Handler = std::function<bool(const std::string& url)>;
void SetHandler(Handler handler);
/// The opener program, looked up on PATH when it has no slash (default "xdg-open").
void SetProgram(std::string program);
const std::string& Program();

/// Starts the opener on `url` without waiting; false (error logged) when it cannot start or the
/// URL is empty or begins with '-' (it would be read as an option). The child is reaped in the background.
bool Open(const std::string& url);
/// Runs the opener on `url` and waits for it; its exit status, or nullopt when it could not start.
std::optional<int> OpenAndWait(const std::string& url);

}  // namespace platform::UrlOpener
