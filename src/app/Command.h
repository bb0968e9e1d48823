#pragma once
// Sub-commands of the `velmora` executable register themselves here, one file per command.
#include <CLI/CLI.hpp>

#include <functional>
#include <vector>

namespace velmora::app {

/// Adds a sub-command to `app`; the command sets its own callback, which returns the exit code
/// through `exitCode`.
using CommandSetup = std::function<void(CLI::App& app, int& exitCode)>;

/// Every registered command, in registration order.
std::vector<CommandSetup>& Commands();

/// Registers a command from a static object in the command's file.
struct CommandRegistration {
  explicit CommandRegistration(CommandSetup setup) { Commands().push_back(std::move(setup)); }
};

}  // namespace velmora::app
