#pragma once
// Running the built `velmora` executable from a test and reading what it printed.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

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

/// Starts `velmora ARGUMENTS` without waiting for it, its output going to the file `output`, its
/// environment this one's plus `environment` ("NAME=value" entries). Returns its process id, or
/// -1 when it could not be started.
inline pid_t StartVelmora(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                          const std::string& output) {
  std::vector<std::string> words = {std::string(VELMORA_BINARY_DIR) + "/src/app/velmora"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables(environment);
  for (char** entry = environ; *entry; ++entry) variables.emplace_back(*entry);
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return started == 0 ? pid : -1;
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
