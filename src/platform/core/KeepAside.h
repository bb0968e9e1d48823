#pragma once
// Setting aside a database file that cannot be used, so that nothing ever writes over what it
// holds: the file and its SQLite log files take a name that no later file takes.
#include <string>

namespace platform {

/// Renames `path`, and `path`-wal and `path`-shm when they exist, to "<path>.corrupt-<UTC time>"
/// (with "-2", "-3" ... when that name is taken); returns the new name of `path`.
std::string KeepAside(const std::string& path);

}  // namespace platform
