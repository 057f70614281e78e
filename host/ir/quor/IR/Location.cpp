/*
 * Uniques file-line-column locations per context. FileLineColLoc::get probes the index with
 * `find`, which notes in a Position how far it got: the file's lines, then the line's slot. Only
 * on a miss does it allocate storage and pass that Position to `insert`. The Position holds raw
 * pointers into the index, so nothing may change the index between the two calls.
 */
#include "quor/IR/Location.h"

#include "quor/IR/QuorContext.h"
#include "quor/IR/detail/QuorContextImpl.h"

#include <algorithm>
#include <type_traits>

namespace quor {

UnknownLoc UnknownLoc::get(QuorContext *context) {
  return UnknownLoc(context->getImpl().unknownLoc);
}

namespace detail {
namespace {
/// Lines up to this far past twice the file's locations stay in the array,
/// which thus holds at most about two slots a location.
constexpr size_t kDenseLineSlack = 4096;
} // namespace

FileLineColLocStorage **FileLineColLocIndex::FileLines::findSlot(unsigned line) {
  if (line < dense.size())
    return &dense[line];
  auto it = sparse.find(line);
  return it == sparse.end() ? nullptr : &it->second;
}

FileLineColLocStorage **FileLineColLocIndex::FileLines::getSlot(unsigned line) {
  size_t limit = 2 * numLocations + kDenseLineSlack;
  if (line >= limit)
    return &sparse[line];
  dense.resize(std::min(limit, std::max<size_t>(line + 1, 2 * dense.size())));
  // Lines that were far beyond the array may now fall inside it.
  SmallVector<uint64_t, 8> moved;
  for (auto &[sparseLine, head] : sparse)
    if (sparseLine < dense.size()) {
      // findSlot looks in the array first, so a chain left in the table would be hidden and its
      // locations made twice.
      dense[sparseLine] = head;
      moved.push_back(sparseLine);
    }
  for (uint64_t movedLine : moved)
    sparse.erase(movedLine);
  return &dense[line];
}

FileLineColLocStorage *FileLineColLocIndex::find(StringAttr file, unsigned line, unsigned column,
                                                 Position &position) const {
  const void *key = file.getAsOpaquePointer();
  if (key == lastFile) {
    position.lines = lastLines;
  } else {
    auto it = files.find(key);
    if (it == files.end())
      return nullptr;
    position.lines = it->second.get();
  }
  // The slot stays in `position` even when no column matches, so `insert` need not search for it
  // again.
  position.slot = position.lines->findSlot(line);
  if (!position.slot)
    return nullptr;
  for (FileLineColLocStorage *loc = *position.slot; loc; loc = loc->nextOnLine)
    if (loc->column == column)
      return loc;
  return nullptr;
}

void FileLineColLocIndex::insert(FileLineColLocStorage *storage, Position position) {
  FileLines *lines = position.lines;
  if (!lines)
    lines = files.try_emplace(storage->file.getAsOpaquePointer(), std::make_unique<FileLines>())
                .first->second.get();
  FileLineColLocStorage **slot = position.slot ? position.slot : lines->getSlot(storage->line);
  // The newest location becomes the head: columns 3 and then 7 chain as 7, 3.
  storage->nextOnLine = *slot;
  *slot = storage;
  ++lines->numLocations;
  lastFile = storage->file.getAsOpaquePointer();
  lastLines = lines;
}
} // namespace detail

FileLineColLoc FileLineColLoc::get(StringAttr file, unsigned line, unsigned column) {
  QuorContext *context = file.getContext();
  detail::QuorContextImpl &impl = context->getImpl();
  detail::FileLineColLocIndex &index = impl.fileLineColLocs;
  detail::FileLineColLocIndex::Position position;
  if (detail::FileLineColLocStorage *existing = index.find(file, line, column, position))
    return FileLineColLoc(existing);
  if (!index.abstract)
    index.abstract = &detail::AttributeUniquer::lookupAbstract(context, getTypeID());
  static_assert(std::is_trivially_destructible_v<detail::FileLineColLocStorage>,
                "the arena frees locations without destroying them");
  auto *storage = detail::newStorage<detail::FileLineColLocStorage>(
      impl.attributes.uniquer.getAllocator(), file, line, column);
  storage->initialize(*index.abstract);
  // The depth comes from the file name, the only attribute held.
  storage->setNestingDepth(detail::getKeyNestingDepth(file));
  index.insert(storage, position);
  return FileLineColLoc(storage);
}

raw_ostream &operator<<(raw_ostream &os, Location loc) {
  loc.print(os);
  return os;
}

} // namespace quor
