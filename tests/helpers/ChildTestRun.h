#ifndef QUOR_TESTS_HELPERS_CHILDTESTRUN_H
#define QUOR_TESTS_HELPERS_CHILDTESTRUN_H

#include <string>
#include <vector>

namespace quor::test {

/// Runs the disabled test `name` ("Suite.DISABLED_Case") of this test
/// program in a new process, with `environment` ("NAME=value") added to
/// this process's and its output discarded; fails the test unless the
/// child exits with 0. A new process image has its own address-space
/// layout and hash seeds, which is what such tests compare against.
void runDisabledTestInChild(const std::string &name, const std::vector<std::string> &environment);

} // namespace quor::test

#endif
