/*
 * Lets each registered setup add to the command line, parses it and returns the exit code a
 * callback left.
 */
#include <CLI/CLI.hpp>

#include <iostream>

#include "app/Command.h"

namespace velmora::app {
// Built on first call, so usable during static initialisation.
std::vector<CommandSetup>& Commands() {
  static std::vector<CommandSetup> commands;
  return commands;
}
}  // namespace velmora::app

int main(int argc, char** argv) {
  CLI::App app{"Velmora: practise listening in a conversation with a virtual colleague.", "velmora"};
  app.set_version_flag("--version", std::string("velmora ") + VELMORA_VERSION);
  app.require_subcommand(0, 1);
  int exitCode = 0;
  for (auto& setup : velmora::app::Commands()) setup(app, exitCode);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version also land here, and exit returns 0 for them.
    return app.exit(e);
  }
  return exitCode;
}
