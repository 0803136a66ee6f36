#include "documents/lock/machine_identifier.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "database/engine/document_key.h"
#include "app/preferences/atomic_write.h"

namespace pv {

MachineIdentifier::MachineIdentifier(QString applicationSupportDirectory, std::shared_ptr<AtomicFileWriter> writer)
    : directory_(std::move(applicationSupportDirectory)), writer_(std::move(writer)) {}

QString MachineIdentifier::filePath() const { return QDir(directory_).filePath(QStringLiteral(".pv_machine_id")); }

std::optional<QString> MachineIdentifier::get() {
  const std::lock_guard lock(mutex_);
  if (!decided_) {
    identifier_ = readOrMake();
    decided_ = true;
  }
  return identifier_;
}

std::optional<QString> MachineIdentifier::readOrMake() const {
  const QString path = filePath();
  QFile file(path);
  if (file.exists()) {
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString stored = QString::fromUtf8(file.readAll()).trimmed();
    if (!stored.isEmpty()) return stored;
  }
  quint32 words[2] = {};
  QRandomGenerator::system()->fillRange(words);
  const QByteArray bytes(reinterpret_cast<const char*>(words), sizeof words);
  const QString made = hexText(bytes);
  try {
    QDir().mkpath(directory_);
    writer_->atomicWriteString(path, made).waitForFinished();
  } catch (...) {
    return std::nullopt;
  }
  return made;
}

}  // namespace pv
