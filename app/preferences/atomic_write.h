// Atomic writes of small text files: the text goes to the path with ".tmp"
// appended, is flushed and synced to disk, and that file is renamed onto the
// path. Writes of one path run one after another, each starting once the one
// before it has finished, whatever its outcome; the path text is the key as
// given, so two spellings of one file are two chains. Its futures finish on
// the thread pool.
#pragma once

#include <QFuture>
#include <QString>

#include <memory>

#include "core/error.h"

namespace pv {

class FileWriteError : public Error {
 public:
  using Error::Error;
};

// The process's one, in ProcessState (processStateProvider). Callable from
// any thread; the writes themselves run on the thread pool.
class AtomicFileWriter {
 public:
  AtomicFileWriter();
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // How a write's failure reaches its caller: dropped for the callers whose
  // writes never fail.
  enum class Failures { reported, dropped };
  // Who may read the file: as the process's umask allows, or its owner only
  // (mode 0600 from the moment the temporary file exists).
  enum class Access { umask, ownerOnly };

  // Finishes when this write's file is in place; fails with this write's own
  // FileWriteError (unless dropped), which later writes of the path do not
  // see. The error's text never holds the file's text.
  QFuture<void> atomicWriteString(const QString& file, const QString& text, Failures failures = Failures::reported,
                                  Access access = Access::umask);
  // Whether a write of the path is queued or running.
  [[nodiscard]] bool hasPendingWrite(const QString& file) const;

 private:
  struct Chains;
  static void drain(const std::shared_ptr<Chains>& chains, const QString& file);
  std::shared_ptr<Chains> chains_;  // shared with the running writes
};

}  // namespace pv
