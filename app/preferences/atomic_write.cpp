#include "app/preferences/atomic_write.h"

#include <QFile>
#include <QPromise>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <unistd.h>

namespace pv {

struct AtomicFileWriter::Chains {
  struct Tail {
    std::uint64_t id;
    QFuture<void> done;  // never fails; its one continuation is the next write
  };
  mutable std::mutex mutex;
  std::map<QString, Tail> tails;
  std::uint64_t last = 0;
};

namespace {

std::string systemError() { return std::strerror(errno); }

void writeNow(const QString& file, const QString& text) {
  const QString temporary = file + QStringLiteral(".tmp");
  {
    QFile out(temporary);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      throw FileWriteError("the file cannot be opened for writing: " + out.errorString().toStdString());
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

QFuture<void> AtomicFileWriter::atomicWriteString(const QString& file, const QString& text) {
  // A future takes one continuation: the chain's link is kept apart from
  // the caller's result, which the caller may continue as it likes.
  auto outcome = std::make_shared<QPromise<void>>();
  outcome->start();
  QFuture<void> result = outcome->future();
  const std::lock_guard<std::mutex> lock(chains_->mutex);
  QFuture<void> previous = QtFuture::makeReadyFuture();
  if (const auto pending = chains_->tails.find(file); pending != chains_->tails.end()) previous = pending->second.done;
  const std::uint64_t id = ++chains_->last;
  QFuture<void> done = previous.then(QtFuture::Launch::Async, [chains = chains_, file, text, id, outcome] {
    try {
      writeNow(file, text);
    } catch (...) {
      outcome->setException(std::current_exception());
    }
    {
      // The entry goes before the caller hears of the outcome, when no
      // later write has taken its place.
      const std::lock_guard<std::mutex> relock(chains->mutex);
      if (const auto entry = chains->tails.find(file); entry != chains->tails.end() && entry->second.id == id) {
        chains->tails.erase(entry);
      }
    }
    outcome->finish();
  });
  chains_->tails.insert_or_assign(file, Chains::Tail{id, done});
  return result;
}

bool AtomicFileWriter::hasPendingWrite(const QString& file) const {
  const std::lock_guard<std::mutex> lock(chains_->mutex);
  return chains_->tails.contains(file);
}

}  // namespace pv
