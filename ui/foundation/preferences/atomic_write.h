// Atomic writes of small text files: the text goes to the path with ".tmp"
// appended, is flushed, and that file is renamed onto the path. Writes of one
// path run one after another, each starting once the one before it has
// finished, whatever its outcome.
#pragma once

#include <QFuture>
#include <QString>

#include <map>
#include <mutex>

#include "core/error.h"

namespace pv {

class FileWriteError : public Error {
 public:
  using Error::Error;
};

// Owned by the state graph (atomicFileWriterProvider). Callable from any
// thread; the writes themselves run on the thread pool.
class AtomicFileWriter {
 public:
  // Finishes when this write has finished; fails with FileWriteError.
  QFuture<void> atomicWriteString(const QString& file, const QString& text);

 private:
  std::mutex mutex_;
  std::map<QString, QFuture<void>> chains_;  // the last write of each path
};

}  // namespace pv
