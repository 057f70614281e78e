#ifndef QUOR_TESTS_HELPERS_SCRATCHSPACE_H
#define QUOR_TESTS_HELPERS_SCRATCHSPACE_H

#include <filesystem>
#include <string>

namespace quor::test {

/// A path for `name` inside this process's own scratch folder. The folder
/// lies under the test temporary directory, is created on first use and is
/// removed, with everything in it, when the process that created it exits,
/// so repeated runs of the suites leave nothing behind.
std::filesystem::path scratchPath(const std::string &name);

/// A fresh, empty folder `name` inside the scratch folder.
std::filesystem::path makeScratchDir(const std::string &name);

} // namespace quor::test

#endif
