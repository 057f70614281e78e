//===- ErrorHandling.h - Fatal errors and unreachable code ------*- C++ -*-===//
//
// For broken invariants only: input errors are reported to the caller, never
// through these.
//
//===----------------------------------------------------------------------===//

#ifndef YOLT_ERRORHANDLING_H
#define YOLT_ERRORHANDLING_H

#include "yolt/StringRef.h"

namespace yolt {

/// Prints "fatal error: <message>" to standard error and aborts.
[[noreturn]] void report_fatal_error(StringRef message);

namespace detail {
[[noreturn]] void unreachableInternal(const char *message, const char *file, unsigned line);
} // namespace detail

} // namespace yolt

/// Marks code that cannot be reached; reaching it prints the message with its
/// source position and aborts, in every build mode.
#define YOLT_UNREACHABLE(msg) ::yolt::detail::unreachableInternal(msg, __FILE__, __LINE__)

#endif // YOLT_ERRORHANDLING_H
