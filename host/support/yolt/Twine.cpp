//===- Twine.cpp - Concatenated message text ------------------------------===//

#include "yolt/Twine.h"
#include "yolt/raw_ostream.h"

using namespace yolt;

// Streams a Twine's assembled text: operator<< calls print, then returns the stream for chaining.
void Twine::print(raw_ostream &os) const { os << Text; }

raw_ostream &yolt::operator<<(raw_ostream &os, const Twine &text) {
  text.print(os);
  return os;
}
