#ifndef QUOR_IR_DIALECTVERSION_H
#define QUOR_IR_DIALECTVERSION_H

namespace quor {

/// A dialect's own version record. The writer's configuration owns one per
/// dialect name and hands it to the dialect's encoders on request.
class DialectVersion {
public:
  virtual ~DialectVersion() = default;
};

} // namespace quor

#endif
