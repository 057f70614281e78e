#ifndef QUOR_WRITER_OPERATIONFIELDFLAG_H
#define QUOR_WRITER_OPERATIONFIELDFLAG_H

#include "writer/InternalHeader.h"

#include <cstdint>

namespace quor::bytecode {

/// The bits of an operation's field mask byte, each announcing an optional
/// field of the operation record. UseListOrdersPresent also marks the
/// use-list byte of a block with arguments. Bit 7 is never set.
enum OperationFieldFlag : uint8_t {
  AttributesPresent = 0x01,
  ResultsPresent = 0x02,
  OperandsPresent = 0x04,
  SuccessorsPresent = 0x08,
  RegionsPresent = 0x10,
  UseListOrdersPresent = 0x20,
  PropertiesPresent = 0x40,
};

} // namespace quor::bytecode

#endif
