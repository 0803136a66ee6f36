#include "ui/foundation/preferences/atomic_write.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace pv {
namespace {

std::filesystem::path fsPath(const QString& file) { return std::filesystem::path(file.toStdU16String()); }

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
  }
  std::error_code failed;
  std::filesystem::rename(fsPath(temporary), fsPath(file), failed);
  if (failed) {
    QFile::remove(temporary);
    throw FileWriteError("the file cannot be put in place: " + failed.message());
  }
}

}  // namespace

QFuture<void> AtomicFileWriter::atomicWriteString(const QString& file, const QString& text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(chains_, [](const auto& entry) { return entry.second.isFinished(); });
  QFuture<void> previous = QtFuture::makeReadyFuture();
  if (const auto pending = chains_.find(file); pending != chains_.end()) previous = pending->second;
  QFuture<void> write =
      previous.onFailed([] {}).then(QtFuture::Launch::Async, [file, text] { writeNow(file, text); });
  chains_[file] = write;
  return write;
}

}  // namespace pv
