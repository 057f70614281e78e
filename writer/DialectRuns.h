#ifndef QUOR_WRITER_DIALECTRUNS_H
#define QUOR_WRITER_DIALECTRUNS_H

#include "writer/InternalHeader.h"

#include "numbering/NumberingRecords.h"
#include "yolt/ArrayRef.h"

#include <cstddef>

namespace quor::bytecode::detail {

/// Calls `writeRun(dialect, records)` for each run of adjacent records of
/// one dialect, in order: the tables that the file lists by dialect write
/// each run as its dialect, its length and its entries.
template <class Record, class WriteRunFn>
void forEachDialectRun(yolt::ArrayRef<Record *> records, WriteRunFn writeRun) {
  for (size_t runStart = 0; runStart != records.size();) {
    DialectNumbering *dialect = records[runStart]->dialect;
    size_t runEnd = runStart + 1;
    while (runEnd != records.size() && records[runEnd]->dialect == dialect)
      ++runEnd;
    writeRun(dialect, records.slice(runStart, runEnd - runStart));
    runStart = runEnd;
  }
}

} // namespace quor::bytecode::detail

#endif
