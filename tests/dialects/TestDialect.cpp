/*
 * Registers the `test` dialect's attributes, types, bytecode interface and operations, and
 * converts its attributes and types to and from text. Printing and parsing mirror each other: the
 * print methods pick a branch by kind and write its keyword and parameters, while the parse
 * methods read the keyword and continue with the syntax of that kind. The mutable kinds are looked
 * up by name and can get a body later, so a body may refer back to its owner; a thread-local stack
 * of the entities being printed ends that recursion. Parse functions signal failure with a null
 * attribute or type.
 */
#include "dialects/TestDialect.h"

#include "dialects/TestAttributes.h"
#include "dialects/TestBytecodeInterface.h"
#include "dialects/TestTypes.h"

#include "dialects/ResourceDialect.h"

#include "quor/IR/BuiltinTypes.h"
#include "quor/IR/DialectAsmParser.h"
#include "quor/IR/DialectAsmPrinter.h"
#include "quor/IR/QuorContext.h"
#include "yolt/raw_ostream.h"

#include <algorithm>
#include <string>
#include <vector>

namespace quor::test {

TestDialect::TestDialect(QuorContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<TestDialect>()) {
  addAttributes<PairAttr, BlobAttr, NumAttr, RefAttr, OptAttr, PartialAttr, UnencodableAttr,
                MutableAttr>();
  addTypes<WrapType, UnencodableType, RecursiveType>();
  addInterfaces<TestBytecodeInterface>();
  // Defined in TestOps.cpp, beside the properties code that the operation definitions hook up.
  registerOperations();
}

namespace {
// Prints two uppercase digits per byte: the bytes 0x1F 0x00 become `x"1F00"`, and no bytes become
// `x""`.
void printHex(raw_ostream &os, ArrayRef<char> bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  os << "x\"";
  for (char c : bytes) {
    // `char` may be signed. Without the cast, a byte such as 0xF0 could be -16, and shifting it
    // right by 4 would give the index -1.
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
    // An entity is pushed only when it is not on the stack yet, so a nested guard for the same
    // entity neither adds an entry nor removes the outer guard's.
    active = std::find(stack.begin(), stack.end(), entity) == stack.end();
    if (active)
      stack.push_back(entity);
  }
  ~BodyPrintingGuard() {
    if (active)
      stack.pop_back();
  }
  // A copy would pop the stack a second time for a single push.
  BodyPrintingGuard(const BodyPrintingGuard &) = delete;
  BodyPrintingGuard &operator=(const BodyPrintingGuard &) = delete;

  /// False when the entity is already being printed further out.
  bool shouldPrintBody() const { return active; }

private:
  // One stack per thread: printing the same entity on two threads at once suppresses neither body.
  // Attributes and types share it, told apart by their opaque pointers.
  static thread_local std::vector<const void *> stack;
  // True when this guard pushed its entity and so has to pop it. Guards are local variables and
  // end in reverse order, which makes the popped entry the guard's own.
  bool active;
};
thread_local std::vector<const void *> BodyPrintingGuard::stack;
} // namespace

// The first matching kind prints itself. An attribute of none of these kinds leaves the stream
// unchanged, so a newly registered kind needs a branch here and one in parseAttribute.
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
    // A null value is legal here and prints as the keyword `none`, which parseOpt turns back into
    // a null value.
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
    // The guard has to live until the nested print below returns. For an attribute named "a" whose
    // body is itself, the inner print finds the entity on the stack and stops at `mutable<"a">`.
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
    // An empty body differs from no body: the first prints `, ()` after the name, the second
    // prints nothing there. That is why hasBody is asked instead of testing the list for
    // emptiness.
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

namespace {
// Takes lowercase digits too, although printHex writes uppercase ones. The result is 0 to 15, or
// -1 for any other character.
int hexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

/// `x"..."`, as printHex prints it.
LogicalResult parseHex(DialectAsmParser &parser, std::string &bytes) {
  // Taken before the `x` is consumed, so both errors below point at the start of the hex string
  // and not behind it.
  DialectAsmParser::Position loc = parser.getCurrentLocation();
  std::string digits;
  if (failed(parser.parseKeyword("x")) || failed(parser.parseString(digits)))
    return failure();
  // Checked before the loop, which takes the digits in pairs. Each pair makes one byte: `1F` gives
  // 1 * 16 + 15 = 31.
  if (digits.size() % 2 != 0)
    return parser.emitError(loc, "a hex string needs an even number of digits");
  bytes.clear();
  for (size_t i = 0; i != digits.size(); i += 2) {
    int high = hexDigitValue(digits[i]), low = hexDigitValue(digits[i + 1]);
    if (high < 0 || low < 0)
      return parser.emitError(loc, "a hex string holds only hex digits");
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return success();
}

// A view of the string's bytes, not a copy, so the string has to outlive every use of the result.
ArrayRef<char> getBytes(const std::string &str) { return ArrayRef<char>(str.data(), str.size()); }

// Like the other kind parsers below, this starts after the kind keyword. The `||` chain runs left
// to right and stops at the first step that fails, so no attribute is built from partly parsed
// input.
Attribute parsePair(DialectAsmParser &parser) {
  Attribute first, second;
  if (failed(parser.parseLess()) || failed(parser.parseAttribute(first)) ||
      failed(parser.parseComma()) || failed(parser.parseAttribute(second)) ||
      failed(parser.parseGreater()))
    return {};
  return PairAttr::get(first, second);
}

Attribute parseBlob(DialectAsmParser &parser) {
  std::string label, owned, unowned;
  if (failed(parser.parseLess()) || failed(parser.parseString(label)) ||
      failed(parser.parseComma()) || failed(parseHex(parser, owned)) ||
      failed(parser.parseComma()) || failed(parseHex(parser, unowned)) ||
      failed(parser.parseGreater()))
    return {};
  return BlobAttr::get(parser.getContext(), label, getBytes(owned), getBytes(unowned));
}

Attribute parseNum(DialectAsmParser &parser) {
  uint64_t unsignedValue;
  int64_t signedValue;
  IntegerAttr wide;
  FloatAttr fp;
  if (failed(parser.parseLess()) || failed(parser.parseInteger(unsignedValue)) ||
      failed(parser.parseComma()) || failed(parser.parseInteger(signedValue)) ||
      failed(parser.parseComma()) || failed(parser.parseAttribute(wide)) ||
      failed(parser.parseComma()) || failed(parser.parseAttribute(fp)) ||
      failed(parser.parseComma()))
    return {};
  // `true` is optional, but when it is absent `false` is required; any other word fails the parse
  // instead of counting as false.
  bool flag = parser.parseOptionalKeyword("true");
  if ((!flag && failed(parser.parseKeyword("false"))) || failed(parser.parseGreater()))
    return {};
  return NumAttr::get(parser.getContext(), unsignedValue, signedValue, wide, fp, flag);
}

Attribute parseRef(DialectAsmParser &parser) {
  // The handle is parsed on behalf of the `res` dialect, which is only looked up here and not
  // loaded on demand.
  auto *res = parser.getContext()->getLoadedDialect<ResourceDialect>();
  if (!res) {
    (void)parser.emitError(parser.getNameLoc(), "#test.ref needs the 'res' dialect loaded");
    return {};
  }
  if (failed(parser.parseLess()))
    return {};
  FailureOr<AsmDialectResourceHandle> handle = parser.parseResourceHandle(res);
  if (failed(handle) || failed(parser.parseGreater()))
    return {};
  return RefAttr::get(parser.getContext(), *handle);
}

Attribute parseOpt(DialectAsmParser &parser) {
  // Stays null when the keyword `none` is found, because the `&&` below then skips parseAttribute.
  Attribute value;
  if (failed(parser.parseLess()) ||
      (!parser.parseOptionalKeyword("none") && failed(parser.parseAttribute(value))) ||
      failed(parser.parseGreater()))
    return {};
  return OptAttr::get(parser.getContext(), value);
}

Attribute parsePartial(DialectAsmParser &parser) {
  Attribute nested;
  if (failed(parser.parseLess()) || failed(parser.parseAttribute(nested)) ||
      failed(parser.parseGreater()))
    return {};
  return PartialAttr::get(nested);
}

Attribute parseUnencodable(DialectAsmParser &parser) {
  std::string text;
  if (failed(parser.parseLess()) || failed(parser.parseString(text)) ||
      failed(parser.parseGreater()))
    return {};
  return UnencodableAttr::get(parser.getContext(), text);
}

/// The name form refers to the attribute of that name; the body form also
/// sets its body, which must agree with a body it already has.
Attribute parseMutable(DialectAsmParser &parser) {
  std::string name;
  if (failed(parser.parseLess()) || failed(parser.parseString(name)))
    return {};
  // Looked up by name before the body is parsed, so the bare name form inside the body can refer
  // to this same attribute.
  MutableAttr attr = MutableAttr::get(parser.getContext(), name);
  DialectAsmParser::Position bodyLoc = parser.getCurrentLocation();
  Attribute body;
  if (parser.parseOptionalComma() && failed(parser.parseAttribute(body)))
    return {};
  if (failed(parser.parseGreater()))
    return {};
  // Reached only after the closing bracket has been read, so a syntax error in this form never
  // gets as far as setting its body. In the name form `body` is null and setBody is skipped.
  if (body && failed(attr.setBody(body))) {
    (void)parser.emitError(bodyLoc, "#test.mutable<\"" + name + "\"> already has another body");
    return {};
  }
  return attr;
}

// Reads `<"name">`, which leaves the body alone, or `<"name", (types)>`, which sets it. As in
// parseMutable, the type is obtained before its body, so that elements can name it, and the body
// is set last.
Type parseRecursive(DialectAsmParser &parser) {
  std::string name;
  if (failed(parser.parseLess()) || failed(parser.parseString(name)))
    return {};
  RecursiveType type = RecursiveType::get(parser.getContext(), name);
  DialectAsmParser::Position bodyLoc = parser.getCurrentLocation();
  if (!parser.parseOptionalComma())
    return succeeded(parser.parseGreater()) ? type : Type();
  std::vector<Type> body;
  if (failed(parser.parseLParen()))
    return {};
  // An immediate `)` gives an empty body, which is still passed to setBody. Otherwise a type has
  // to follow the opening parenthesis and each comma, so `(a, )` fails.
  if (!parser.parseOptionalRParen()) {
    do {
      Type element;
      if (failed(parser.parseType(element)))
        return {};
      body.push_back(element);
    } while (parser.parseOptionalComma());
    if (failed(parser.parseRParen()))
      return {};
  }
  if (failed(parser.parseGreater()))
    return {};
  if (failed(type.setBody(body))) {
    (void)parser.emitError(bodyLoc, "!test.recursive<\"" + name + "\"> already has another body");
    return {};
  }
  return type;
}
} // namespace

// The expected type is ignored, as each form spells out all that its parser needs. The position is
// saved before the keyword is read so that an unknown kind is reported at the keyword itself.
Attribute TestDialect::parseAttribute(DialectAsmParser &parser, Type) const {
  DialectAsmParser::Position loc = parser.getCurrentLocation();
  StringRef kind;
  if (failed(parser.parseAnyKeyword(kind)))
    return {};
  if (kind == "pair")
    return parsePair(parser);
  if (kind == "blob")
    return parseBlob(parser);
  if (kind == "num")
    return parseNum(parser);
  if (kind == "ref")
    return parseRef(parser);
  if (kind == "opt")
    return parseOpt(parser);
  if (kind == "partial")
    return parsePartial(parser);
  if (kind == "unencodable")
    return parseUnencodable(parser);
  if (kind == "mutable")
    return parseMutable(parser);
  (void)parser.emitError(loc, "unknown attribute kind '" + kind + "' of dialect 'test'");
  return {};
}

Type TestDialect::parseType(DialectAsmParser &parser) const {
  DialectAsmParser::Position loc = parser.getCurrentLocation();
  StringRef kind;
  if (failed(parser.parseAnyKeyword(kind)))
    return {};
  if (kind == "wrap") {
    Type inner;
    if (failed(parser.parseLess()) || failed(parser.parseType(inner)) ||
        failed(parser.parseGreater()))
      return {};
    return WrapType::get(inner);
  }
  // This kind has no parameters, so no brackets are read, just as printType writes none.
  if (kind == "unencodable")
    return UnencodableType::get(getContext());
  if (kind == "recursive")
    return parseRecursive(parser);
  (void)parser.emitError(loc, "unknown type kind '" + kind + "' of dialect 'test'");
  return {};
}

} // namespace quor::test
