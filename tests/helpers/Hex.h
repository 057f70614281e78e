#ifndef QUOR_TESTS_HELPERS_HEX_H
#define QUOR_TESTS_HELPERS_HEX_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quor::test {

/// Bytes from a string of hex digit pairs, anything else ignored: "03 0F".
/// An odd number of digits fails the test.
std::vector<uint8_t> hexBytes(const std::string &hex);
/// The bytes as upper-case hex pairs separated by spaces.
std::string toHex(std::span<const uint8_t> bytes);

} // namespace quor::test

#endif
