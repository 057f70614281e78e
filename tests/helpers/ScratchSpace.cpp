#include "helpers/ScratchSpace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <system_error>

namespace quor::test {

namespace {

/// Owns the scratch folder. Only the process that created it removes it:
/// children forked from that process exit through the same destructors.
class ScratchRoot {
public:
  ScratchRoot()
      : owner(::getpid()),
        path(std::filesystem::path(::testing::TempDir()) / ("quor-test-" + std::to_string(owner))) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    // Open to the unprivileged runs too.
    std::filesystem::permissions(path, std::filesystem::perms::all);
  }
  ~ScratchRoot() {
    if (::getpid() != owner)
      return;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }

  pid_t owner;
  std::filesystem::path path;
};

const std::filesystem::path &scratchRoot() {
  static ScratchRoot root;
  return root.path;
}

} // namespace

std::filesystem::path scratchPath(const std::string &name) { return scratchRoot() / name; }

std::filesystem::path makeScratchDir(const std::string &name) {
  std::filesystem::path dir = scratchPath(name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(dir, std::filesystem::perms::all);
  return dir;
}

} // namespace quor::test
