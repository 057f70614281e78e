/*
 * Converts between bytes and readable hex text for test data.
 */
#include "helpers/Hex.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

std::vector<uint8_t> quor::test::hexBytes(const std::string &hex) {
  std::vector<uint8_t> bytes;
  std::string digits;
  for (char c : hex) {
    // The cast matters because isxdigit is undefined for negative char values. Pairs may span
    // ignored characters, so "0 3" gives 03, but the 0 of a "0x" prefix counts as a digit.
    if (std::isxdigit(static_cast<unsigned char>(c)))
      digits.push_back(c);
    if (digits.size() == 2) {
      bytes.push_back(static_cast<uint8_t>(std::stoul(digits, nullptr, 16)));
      digits.clear();
    }
  }
  EXPECT_TRUE(digits.empty()) << "odd number of hex digits in '" << hex << "'";
  return bytes;
}

std::string quor::test::toHex(std::span<const uint8_t> bytes) {
  std::string hex;
  char buffer[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buffer, sizeof(buffer), i ? " %02X" : "%02X", bytes[i]);
    hex += buffer;
  }
  return hex;
}
