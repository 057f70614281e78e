//===- ErrorHandling.cpp - Fatal errors -----------------------------------===//

#include "yolt/ErrorHandling.h"

#include <cstdio>
#include <cstdlib>

using namespace yolt;

// Both functions print to standard error, flush and abort, so neither returns to its caller.
void yolt::report_fatal_error(StringRef message) {
  // The precision bounds the print, since a StringRef need not end in a zero byte.
  std::fprintf(stderr, "fatal error: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

void yolt::detail::unreachableInternal(const char *message, const char *file, unsigned line) {
  std::fprintf(stderr, "unreachable code reached at %s:%u: %s\n", file, line,
               message ? message : "");
  std::fflush(stderr);
  std::abort();
}
