#include "TextInput.h"

#include "InputFile.h"

#include "quor/Parser/Parser.h"

#include <iostream>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace quor::tool {

namespace {

/// Bytes of a text input looked at before the rest is read.
constexpr size_t kTextHeadSize = 4096;

/// Whether `head`, the first bytes of a text, may begin the IR. The first
/// byte that is neither white space nor part of a `//` comment starts the
/// root operation: its first result (`%`) or its name (`"`). A head that
/// ends before that byte may begin anything. NUL and every other byte may
/// stand inside a string or a comment, so nothing else can be judged early.
bool mayBeginIR(yolt::StringRef head) {
  size_t i = 0;
  while (i < head.size()) {
    char c = head[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (c == '/') {
      if (i + 1 == head.size())
        return true;
      if (head[i + 1] != '/')
        return false;
      size_t end = head.find('\n', i);
      if (end == yolt::StringRef::npos)
        return true;
      i = end + 1;
    } else {
      return c == '%' || c == '"';
    }
  }
  return true;
}

} // namespace

bool readTextInput(std::string_view command, const std::string &path, QuorContext &context,
                   TextInput &input) {
  yolt::StringRef text;
  if (std::unique_ptr<MappedText> mapped = mapInputFile(command, path)) {
    input.buffer = std::make_unique<InputText>(std::move(mapped));
    text = input.buffer->getBuffer();
    // As when reading: a text that cannot be IR is judged on its head.
    yolt::StringRef head = text.substr(0, kTextHeadSize);
    if (!mayBeginIR(head))
      text = head;
  } else {
    std::string problem;
    // A text that cannot be IR is refused from its first bytes, which the
    // parser then reports on, rather than read to the input limit.
    std::unique_ptr<yolt::MemoryBuffer> read =
        readInputFile(command, path, problem, kTextHeadSize, mayBeginIR);
    if (!read) {
      std::cerr << problem << '\n';
      return false;
    }
    input.buffer = std::make_unique<InputText>(std::move(read));
    text = input.buffer->getBuffer();
  }
  // The parser reads the text once from start to end: pages it has passed
  // need not stay in memory.
  PageRelease release(input.buffer->getMapping());
  input.root =
      parseSourceString(text, &context, path == "-" ? "<stdin>" : path, &input.externalResources);
#ifdef __GLIBC__
  // What the parser kept for itself was freed among the blocks of the IR,
  // where the allocator would hold its pages; handed back, they leave room
  // for the writer.
  ::malloc_trim(0);
#endif
  return static_cast<bool>(input.root);
}

} // namespace quor::tool
