#pragma once
// Running the built `velmora` executable from a test and reading what it printed.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testing_support {

struct Output {
  std::string text;  // stdout and stderr together
  int status = -1;   // exit code; -1 when it did not exit normally
};

/// Runs `velmora ARGUMENTS` and waits for it; `environment` (shell assignments or `-u NAME` for
/// env(1)) changes its environment. Arguments are test-made, never outside input.
inline Output RunVelmora(const std::string& arguments, const std::string& environment = "") {
  const std::string command = (environment.empty() ? "" : "env " + environment + " ") + std::string(VELMORA_BINARY_DIR) +
                              "/src/app/velmora " + arguments + " 2>&1";
  Output out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) out.text += buffer;
  const int status = pclose(pipe);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

/// The line of `text` that mentions `fragment`, or "".
inline std::string LineWith(const std::string& text, const std::string& fragment) {
  const size_t at = text.find(fragment);
  if (at == std::string::npos) return {};
  const size_t newline = text.rfind('\n', at);
  const size_t begin = newline == std::string::npos ? 0 : newline + 1;
  return text.substr(begin, text.find('\n', at) - begin);
}

}  // namespace testing_support
