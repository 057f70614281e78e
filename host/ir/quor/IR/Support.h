/*
 * Makes the yolt containers, casting helpers and result types usable unqualified inside namespace
 * quor, so IR headers need one include for them. It also supplies a small iterator pair, which
 * Value::getUses returns for walking a use list.
 */
#ifndef QUOR_IR_SUPPORT_H
#define QUOR_IR_SUPPORT_H

#include "yolt/ArrayRef.h"
#include "yolt/Casting.h"
#include "yolt/DenseMap.h"
#include "yolt/DenseMapInfo.h"
#include "yolt/DenseSet.h"
#include "yolt/LogicalResult.h"
#include "yolt/MapVector.h"
#include "yolt/SetVector.h"
#include "yolt/SmallVector.h"
#include "yolt/StringMap.h"
#include "yolt/StringRef.h"
#include "yolt/Twine.h"
#include "yolt/function_ref.h"

namespace yolt {
// Declared but not defined here, so code that calls their members must include the defining yolt
// header, as Value.cpp does for raw_ostream.
class APFloat;
class APInt;
class raw_ostream;
} // namespace yolt

namespace quor {

using yolt::APFloat;
using yolt::APInt;
using yolt::ArrayRef;
using yolt::cast;
using yolt::cast_or_null;
using yolt::DenseMap;
using yolt::DenseMapInfo;
using yolt::DenseSet;
using yolt::dyn_cast;
using yolt::dyn_cast_or_null;
using yolt::failed;
using yolt::failure;
using yolt::FailureOr;
using yolt::function_ref;
using yolt::isa;
using yolt::isa_and_nonnull;
using yolt::LogicalResult;
using yolt::MapVector;
using yolt::MutableArrayRef;
using yolt::raw_ostream;
using yolt::SetVector;
using yolt::SmallVector;
using yolt::SmallVectorImpl;
using yolt::StringMap;
using yolt::StringRef;
using yolt::succeeded;
using yolt::success;
using yolt::Twine;

/// A pair of iterators usable in a range-based for loop.
template <class It> class IteratorRange {
public:
  IteratorRange(It first, It last) : first(std::move(first)), last(std::move(last)) {}
  It begin() const { return first; }
  It end() const { return last; }
  // Needs just iterator equality, so it also works for forward iterators such as ValueUseIterator,
  // which cannot give a length.
  bool empty() const { return first == last; }

private:
  It first, last;
};

} // namespace quor

#endif
