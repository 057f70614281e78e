#ifndef QUOR_PARSER_PARSER_H
#define QUOR_PARSER_PARSER_H

#include "quor/IR/AsmResources.h"
#include "quor/IR/Attributes.h"
#include "quor/IR/NestingDepth.h"
#include "quor/IR/OwningOpRef.h"
#include "quor/IR/Support.h"
#include "quor/IR/Types.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quor {

class QuorContext;

/// The deepest nesting of regions (a region inside an operation inside a
/// region counts one level per region) that the parser accepts.
inline constexpr unsigned kMaxRegionNesting = 4096;
/// The deepest nesting of attributes, types and locations within one
/// another that the parser builds: kMaxNestingDepth, counted as it
/// describes, the same bound that the printer, the writer and the reader
/// keep. The parser itself has no depth limit, but printing, writing and
/// reading recurse on the nesting, so deeper input is refused.
inline constexpr unsigned kMaxAttrTypeNesting = kMaxNestingDepth;

/// The largest blob alignment that the text format allows. It covers
/// every alignment that data asks for in memory (vector registers, cache
/// lines, pages of up to 64 KiB) while bounding the fill that one entry of a
/// few bytes of text can add to a written file to under 64 KiB.
inline constexpr uint64_t kMaxTextBlobAlignment = 65536;

/// Parses the textual IR in `text`: one root operation, optionally followed
/// by the `uselists` and `resources` trailers. The parser recurses on
/// nothing: it parses with a small call stack, reads tokens one at a time,
/// and takes time linear in the size of the text.
///
/// The blobs of the builtin resource group become the data of the builtin
/// dialect's resources of the same keys (a key whose resource already holds
/// other data in this context is an error). The group of any other loaded
/// dialect that has an OpAsmDialectInterface is handed to it: every key is
/// declared first, then every entry is parsed by the dialect, which may
/// refuse it. The `external` resource groups are added to
/// `externalResources`, in file order; a group the map already holds is an
/// error, and with a null map so is any external group. None of this
/// happens unless the whole parse succeeds up to the hand-over, and the
/// builtin blobs and external groups are set only after every dialect took
/// its entries.
///
/// On failure the result is null, everything built is released, and one
/// error is reported to the context's diagnostic handler; running out of
/// memory is such a failure too. Its location is
/// the FileLineColLoc `bufferName:line:column` of the fault (the column
/// counts bytes from 1), and its message is the description followed by two
/// more lines: the source line and a caret under the column. When another
/// place in the text explains the error (a first definition, an earlier
/// use), a note in the same form points to it. The default handler thus
/// prints
///
///   demo.quor:3:18: error: use of undefined value '%x'
///     %y = "test.op"(%x) : (i32) -> i32
///                    ^
OwningOpRef<> parseSourceString(StringRef text, QuorContext *context,
                                StringRef bufferName = "<string>",
                                FallbackAsmResourceMap *externalResources = nullptr);

/// Reads the file at `path` (standard input for "-") and parses it as
/// parseSourceString does, naming the buffer after the path. A file that
/// cannot be read is reported as an error at the unknown location.
OwningOpRef<> parseSourceFile(StringRef path, QuorContext *context,
                              FallbackAsmResourceMap *externalResources = nullptr);

/// Parses the whole of `text` as one attribute (locations included), as it
/// stands in textual IR, dialect forms (`#ns.kind...`) included. On failure
/// the result is null; the message (without a location) is stored in
/// `error` when given and otherwise reported to the context's handler.
/// `*consumed`, when given, receives how many bytes the attribute took; the
/// rest of the text may then hold anything.
Attribute parseAttribute(StringRef text, QuorContext *context, std::string *error = nullptr,
                         size_t *consumed = nullptr);
/// The same for one type (`!ns.kind...` included).
Type parseType(StringRef text, QuorContext *context, std::string *error = nullptr,
               size_t *consumed = nullptr);

} // namespace quor

#endif
