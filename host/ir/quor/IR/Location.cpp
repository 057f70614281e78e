#include "quor/IR/Location.h"

#include "quor/IR/QuorContext.h"
#include "quor/IR/detail/QuorContextImpl.h"

#include <algorithm>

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

FileLineColLocStorage **FileLineColLocIndex::FileLines::getSlot(unsigned line, bool create) {
  if (line < dense.size())
    return &dense[line];
  auto it = sparse.find(line);
  if (it != sparse.end())
    return &it->second;
  if (!create)
    return nullptr;
  size_t limit = 2 * numLocations + kDenseLineSlack;
  if (line >= limit)
    return &sparse[line];
  if (line >= dense.size()) {
    dense.resize(std::min(limit, std::max<size_t>(line + 1, 2 * dense.size())));
    // Lines that were far beyond the array may now fall inside it.
    SmallVector<uint64_t, 8> moved;
    for (auto &[sparseLine, head] : sparse)
      if (sparseLine < dense.size()) {
        dense[sparseLine] = head;
        moved.push_back(sparseLine);
      }
    for (uint64_t movedLine : moved)
      sparse.erase(movedLine);
  }
  return &dense[line];
}

FileLineColLocIndex::FileLines *FileLineColLocIndex::getFile(StringAttr file, bool create) {
  const void *key = file.getAsOpaquePointer();
  if (key == lastFile)
    return lastLines;
  auto it = files.find(key);
  if (!create)
    return it == files.end() ? nullptr : it->second.get();
  // Only adding changes the index, so that looking up an existing location
  // stays a read, as safe from several threads as the other kinds.
  if (it == files.end())
    it = files.try_emplace(key, std::make_unique<FileLines>()).first;
  lastFile = key;
  lastLines = it->second.get();
  return lastLines;
}

FileLineColLocStorage *FileLineColLocIndex::find(const KeyTy &key) {
  FileLines *lines = getFile(std::get<0>(key), false);
  if (!lines)
    return nullptr;
  FileLineColLocStorage **slot = lines->getSlot(std::get<1>(key), false);
  for (FileLineColLocStorage *loc = slot ? *slot : nullptr; loc; loc = loc->nextOnLine)
    if (loc->column == std::get<2>(key))
      return loc;
  return nullptr;
}

void FileLineColLocIndex::insert(const KeyTy &key, FileLineColLocStorage *storage) {
  FileLines *lines = getFile(std::get<0>(key), true);
  FileLineColLocStorage **slot = lines->getSlot(std::get<1>(key), true);
  storage->nextOnLine = *slot;
  *slot = storage;
  ++lines->numLocations;
}
} // namespace detail

raw_ostream &operator<<(raw_ostream &os, Location loc) {
  loc.print(os);
  return os;
}

} // namespace quor
