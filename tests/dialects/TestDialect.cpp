#include "dialects/TestDialect.h"

#include "dialects/TestAttributes.h"
#include "dialects/TestBytecodeInterface.h"
#include "dialects/TestTypes.h"

#include "quor/IR/DialectAsmPrinter.h"
#include "yolt/raw_ostream.h"

#include <algorithm>
#include <vector>

namespace quor::test {

TestDialect::TestDialect(QuorContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<TestDialect>()) {
  addAttributes<PairAttr, BlobAttr, NumAttr, RefAttr, OptAttr, PartialAttr, UnencodableAttr,
                MutableAttr>();
  addTypes<WrapType, UnencodableType, RecursiveType>();
  addInterfaces<TestBytecodeInterface>();
  registerOperations();
}

namespace {
void printHex(raw_ostream &os, ArrayRef<char> bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  os << "x\"";
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    os << digits[byte >> 4] << digits[byte & 0xF];
  }
  os << '"';
}

/// The mutable entities whose bodies are being printed on this thread: a
/// body that refers back to one of them prints it in its bare name form, so
/// self-referring bodies print finitely.
class BodyPrintingGuard {
public:
  explicit BodyPrintingGuard(const void *entity) {
    active = std::find(stack.begin(), stack.end(), entity) == stack.end();
    if (active)
      stack.push_back(entity);
  }
  ~BodyPrintingGuard() {
    if (active)
      stack.pop_back();
  }
  BodyPrintingGuard(const BodyPrintingGuard &) = delete;
  BodyPrintingGuard &operator=(const BodyPrintingGuard &) = delete;

  /// False when the entity is already being printed further out.
  bool shouldPrintBody() const { return active; }

private:
  static thread_local std::vector<const void *> stack;
  bool active;
};
thread_local std::vector<const void *> BodyPrintingGuard::stack;
} // namespace

void TestDialect::printAttribute(Attribute attr, DialectAsmPrinter &printer) const {
  raw_ostream &os = printer.getStream();
  if (auto pair = attr.dyn_cast<PairAttr>()) {
    os << "pair<";
    printer.printAttribute(pair.getFirst());
    os << ", ";
    printer.printAttribute(pair.getSecond());
    os << '>';
  } else if (auto blob = attr.dyn_cast<BlobAttr>()) {
    os << "blob<";
    printer.printString(blob.getLabel());
    os << ", ";
    printHex(os, blob.getOwnedData());
    os << ", ";
    printHex(os, blob.getUnownedData());
    os << '>';
  } else if (auto num = attr.dyn_cast<NumAttr>()) {
    os << "num<" << num.getUnsignedValue() << ", " << num.getSignedValue() << ", ";
    printer.printAttribute(num.getWide());
    os << ", ";
    printer.printAttribute(num.getFloat());
    os << ", " << (num.getFlag() ? "true" : "false") << '>';
  } else if (auto ref = attr.dyn_cast<RefAttr>()) {
    os << "ref<";
    printer.printResourceHandle(ref.getHandle());
    os << '>';
  } else if (auto opt = attr.dyn_cast<OptAttr>()) {
    os << "opt<";
    if (Attribute value = opt.getValue())
      printer.printAttribute(value);
    else
      os << "none";
    os << '>';
  } else if (auto partial = attr.dyn_cast<PartialAttr>()) {
    os << "partial<";
    printer.printAttribute(partial.getNested());
    os << '>';
  } else if (auto unencodable = attr.dyn_cast<UnencodableAttr>()) {
    os << "unencodable<";
    printer.printString(unencodable.getText());
    os << '>';
  } else if (auto mutableAttr = attr.dyn_cast<MutableAttr>()) {
    os << "mutable<";
    printer.printString(mutableAttr.getName());
    BodyPrintingGuard guard(attr.getAsOpaquePointer());
    if (Attribute body = mutableAttr.getBody(); body && guard.shouldPrintBody()) {
      os << ", ";
      printer.printAttribute(body);
    }
    os << '>';
  }
}

void TestDialect::printType(Type type, DialectAsmPrinter &printer) const {
  raw_ostream &os = printer.getStream();
  if (auto wrap = type.dyn_cast<WrapType>()) {
    os << "wrap<";
    printer.printType(wrap.getInner());
    os << '>';
  } else if (type.isa<UnencodableType>()) {
    os << "unencodable";
  } else if (auto recursive = type.dyn_cast<RecursiveType>()) {
    os << "recursive<";
    printer.printString(recursive.getName());
    BodyPrintingGuard guard(type.getAsOpaquePointer());
    if (recursive.hasBody() && guard.shouldPrintBody()) {
      os << ", (";
      bool first = true;
      for (Type element : recursive.getBody()) {
        if (!first)
          os << ", ";
        first = false;
        printer.printType(element);
      }
      os << ')';
    }
    os << '>';
  }
}

} // namespace quor::test
