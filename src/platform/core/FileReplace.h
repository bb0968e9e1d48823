#pragma once
// Replacing a file the user must not lose (a recording, the settings) in one step: the new bytes
// are written and flushed to disk under no name at all, then take the file's name in a rename, so
// a reader, a crash or a kill at any moment finds the previous file or the whole new one, and no
// half-written file beside it.
#include <cstdint>
#include <span>
#include <string>

namespace platform {

/// Replaces (or creates) the file at `path` with `bytes`, readable and writable by its owner
/// only. The folder must exist. False, with `error` saying why, when it cannot be written; the
/// previous file is then untouched.
bool ReplaceFileContents(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace platform
