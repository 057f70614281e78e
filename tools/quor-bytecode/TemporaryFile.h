#ifndef QUOR_TOOLS_QUORBYTECODE_TEMPORARYFILE_H
#define QUOR_TOOLS_QUORBYTECODE_TEMPORARYFILE_H

#include <string>

namespace quor::tool {

/// A temporary file that becomes an output by a rename once it is complete.
/// Until then it is removed when the object goes away, and when a signal
/// whose default action ends the process arrives (the signal then takes
/// its course). Signals the process ignores stay ignored. One exists at a
/// time.
class TemporaryFile {
public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile &) = delete;
  TemporaryFile &operator=(const TemporaryFile &) = delete;
  ~TemporaryFile();

  /// Creates `.qb.tmp.XXXXXX` in `folder` (empty for the current one), open
  /// for writing and readable by its owner alone; returns 0 or an errno.
  /// The name's length does not depend on the output's, so an output name
  /// as long as the file system allows still leaves room for it.
  int create(const std::string &folder);

  int getFD() const { return fd; }

  /// Flushes the data to disk, renames the file to `target` and flushes the
  /// folder; returns 0 or an errno, and leaves the target untouched on
  /// failure.
  int commit(const std::string &target);

private:
  int fd = -1;
  std::string path;
  std::string folder;
};

} // namespace quor::tool

#endif
