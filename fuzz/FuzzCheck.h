#ifndef QUOR_FUZZ_FUZZCHECK_H
#define QUOR_FUZZ_FUZZCHECK_H

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quor::fuzz {

/// Ends the run as a finding, so that libFuzzer keeps the input.
[[noreturn]] inline void finding(const std::string &what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what.c_str());
  std::abort();
}

/// A finding unless `problem` is empty.
inline void check(const std::string &problem) {
  if (!problem.empty())
    finding(problem);
}

inline void check(bool condition, const std::string &what) {
  if (!condition)
    finding(what);
}

} // namespace quor::fuzz

#endif
