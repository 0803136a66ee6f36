#include "app/preferences/atomic_write.h"

#include <QFile>
#include <QPromise>
#include <QThreadPool>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include <unistd.h>

namespace pv {

struct AtomicFileWriter::Chains {
  struct Write {
    QString text;
    Failures failures = Failures::reported;
    Access access = Access::umask;
    std::shared_ptr<QPromise<void>> outcome;
  };
  mutable std::mutex mutex;
  // The writes of a path not yet done, the running one first. One pool task
  // per path runs them in turn, so nothing continues a future.
  std::map<QString, std::deque<Write>> queues;
};

namespace {

std::string systemError() { return std::strerror(errno); }

void writeNow(const QString& file, const QString& text, AtomicFileWriter::Access access) {
  const QString temporary = file + QStringLiteral(".tmp");
  {
    QFile out(temporary);
    bool opened = false;
    if (access == AtomicFileWriter::Access::ownerOnly) {
      // A left-over temporary could carry wider permissions: the file is
      // made anew, readable by its owner only before any byte is written.
      QFile::remove(temporary);
      opened = out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
               out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } else {
      opened = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    if (!opened) {
      const std::string reason = out.errorString().toStdString();
      if (out.isOpen()) {
        out.close();
        QFile::remove(temporary);
      }
      throw FileWriteError("the file cannot be opened for writing: " + reason);
    }
    const QByteArray bytes = text.toUtf8();
    if (out.write(bytes) != bytes.size() || !out.flush()) {
      const std::string reason = out.errorString().toStdString();
      out.close();
      QFile::remove(temporary);
      throw FileWriteError("the file cannot be written: " + reason);
    }
    if (::fsync(out.handle()) != 0) {
      const std::string reason = systemError();
      out.close();
      QFile::remove(temporary);
      throw FileWriteError("the file cannot be synced to disk: " + reason);
    }
  }
  // POSIX rename replaces the target in one step (QFile::rename refuses an
  // existing target).
  if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(file).constData()) != 0) {
    const std::string reason = systemError();
    QFile::remove(temporary);
    throw FileWriteError("the file cannot be put in place: " + reason);
  }
}

}  // namespace

AtomicFileWriter::AtomicFileWriter() : chains_(std::make_shared<Chains>()) {}
AtomicFileWriter::~AtomicFileWriter() = default;

// Runs the path's writes until its queue is empty.
void AtomicFileWriter::drain(const std::shared_ptr<Chains>& chains, const QString& file) {
  for (;;) {
    Chains::Write write;
    {
      const std::lock_guard<std::mutex> lock(chains->mutex);
      write = chains->queues.at(file).front();
    }
    try {
      writeNow(file, write.text, write.access);
    } catch (...) {
      if (write.failures == Failures::reported) write.outcome->setException(std::current_exception());
    }
    bool more = false;
    {
      // The entry goes before the caller hears of the outcome, when no
      // later write is queued behind this one.
      const std::lock_guard<std::mutex> lock(chains->mutex);
      const auto entry = chains->queues.find(file);
      entry->second.pop_front();
      more = !entry->second.empty();
      if (!more) chains->queues.erase(entry);
    }
    write.outcome->finish();
    if (!more) return;
  }
}

QFuture<void> AtomicFileWriter::atomicWriteString(const QString& file, const QString& text, Failures failures,
                                                  Access access) {
  auto outcome = std::make_shared<QPromise<void>>();
  outcome->start();
  QFuture<void> result = outcome->future();
  bool first = false;
  {
    const std::lock_guard<std::mutex> lock(chains_->mutex);
    std::deque<Chains::Write>& queue = chains_->queues[file];
    first = queue.empty();
    queue.push_back(Chains::Write{text, failures, access, outcome});
  }
  if (first) QThreadPool::globalInstance()->start([chains = chains_, file] { drain(chains, file); });
  return result;
}

bool AtomicFileWriter::hasPendingWrite(const QString& file) const {
  const std::lock_guard<std::mutex> lock(chains_->mutex);
  return chains_->queues.contains(file);
}

}  // namespace pv
