#include "quor/Parser/NumberedNames.h"

#include <algorithm>

namespace quor::detail {

NumberedNames::NumberedNames(size_t bufferSize)
    : limit(std::min<uint64_t>(bufferSize / 16, UINT32_MAX)) {}

unsigned *NumberedNames::getSlot(StringRef name) {
  StringRef digits = name.drop_front();
  std::vector<unsigned> *table = &results;
  if (digits.consume_front("arg"))
    table = &arguments;
  if (digits.empty() || digits.size() > 9 || (digits[0] == '0' && digits.size() > 1))
    return nullptr;
  uint64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9')
      return nullptr;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  if (number >= limit)
    return nullptr;
  if (number >= table->size())
    table->resize(std::min<uint64_t>(std::max<uint64_t>(number + 1, table->size() * 2), limit),
                  kEmpty);
  return &(*table)[number];
}

} // namespace quor::detail
