#ifndef QUOR_IR_ASMSTATE_H
#define QUOR_IR_ASMSTATE_H

#include "quor/IR/AsmResources.h"
#include "quor/IR/Support.h"

#include <string>

namespace quor {

class Dialect;
class QuorContext;

/// Options of the operation printer.
struct OpPrintingFlags {
  OpPrintingFlags() = default;

  /// External resource groups printed in the `resources` trailer.
  OpPrintingFlags &setFallbackResourceMap(FallbackAsmResourceMap *map) {
    fallbackResourceMap = map;
    return *this;
  }
  FallbackAsmResourceMap *getFallbackResourceMap() const { return fallbackResourceMap; }

private:
  FallbackAsmResourceMap *fallbackResourceMap = nullptr;
};

/// State shared by the printing of attributes, types and operations: it
/// records the dialect resources that the printed text refers to.
class AsmState {
public:
  using DialectResources = MapVector<Dialect *, SetVector<AsmDialectResourceHandle>>;

  explicit AsmState(QuorContext *context, const OpPrintingFlags &flags = OpPrintingFlags(),
                    void *locationMap = nullptr, FallbackAsmResourceMap *map = nullptr);
  ~AsmState();
  AsmState(const AsmState &) = delete;
  AsmState &operator=(const AsmState &) = delete;

  QuorContext *getContext() const { return context; }
  const OpPrintingFlags &getPrinterFlags() const { return flags; }
  /// The external resource groups to print: the map given here, else the
  /// one of the flags; may be null.
  FallbackAsmResourceMap *getFallbackResourceMap() const {
    return fallbackMap ? fallbackMap : flags.getFallbackResourceMap();
  }

  /// The resources referred to by what was printed with this state, per
  /// dialect, in the order in which printing first met them.
  const DialectResources &getDialectResources() const { return dialectResources; }
  /// Records a reference to a resource.
  void addResourceReference(const AsmDialectResourceHandle &handle);

  /// Whether printing with this state met something that it could not
  /// print: an attribute, type or location nested deeper than
  /// kMaxNestingDepth (a marker stands in its place, so the text does not
  /// parse), or memory running out (the text stops there). Such text is
  /// incomplete and must not be used.
  bool hadError() const { return failed; }
  /// What went wrong first; empty when nothing did.
  StringRef getError() const { return error; }
  /// Records that printing failed; the first message is kept.
  void recordError(StringRef message);

private:
  QuorContext *context;
  OpPrintingFlags flags;
  FallbackAsmResourceMap *fallbackMap;
  DialectResources dialectResources;
  bool failed = false;
  std::string error;
};

} // namespace quor

#endif
