/*
 * Turns a value name that ends in a plain decimal number into a pointer to its table entry,
 * checking the spelling first and growing the table on demand.
 */
#include "quor/Parser/NumberedNames.h"

#include <algorithm>

namespace quor::detail {

NumberedNames::NumberedNames(size_t bufferSize)
    : limit(std::min<uint64_t>(bufferSize / 16, UINT32_MAX)) {}

unsigned *NumberedNames::getSlot(StringRef name) {
  const char *digits = name.data() + 1;
  const char *end = name.data() + name.size();
  std::vector<unsigned> *table = &results;
  if (end - digits > 3 && digits[0] == 'a' && digits[1] == 'r' && digits[2] == 'g') {
    digits += 3;
    table = &arguments;
  }
  size_t length = static_cast<size_t>(end - digits);
  // Refusing leading zeros keeps `%07` from sharing the slot of `%7`.
  if (length == 0 || length > 9 || (*digits == '0' && length > 1))
    return nullptr;
  uint64_t number = 0;
  for (const char *c = digits; c != end; ++c) {
    unsigned digit = static_cast<unsigned>(*c) - '0';
    if (digit > 9)
      return nullptr;
    number = number * 10 + digit;
  }
  if (number >= limit)
    return nullptr;
  if (number >= table->size())
    grow(*table, number);
  // The pointer must not be kept across a later call, which may grow the table and move its
  // elements.
  return &(*table)[number];
}

void NumberedNames::grow(std::vector<unsigned> &table, uint64_t number) {
  table.resize(std::min<uint64_t>(std::max<uint64_t>(number + 1, table.size() * 2), limit), kEmpty);
}

} // namespace quor::detail
