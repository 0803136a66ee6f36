// The file operations of the document encryption service, behind one
// interface so that a test can make any one of them fail. Implementations
// are safe to call from any thread. Failures throw FileSystemException,
// whose text names the file and never its content.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace pv {

class EncryptionFiles {
 public:
  virtual ~EncryptionFiles();
  [[nodiscard]] virtual bool exists(const QString& path) const = 0;
  [[nodiscard]] virtual QByteArray readAll(const QString& path) const = 0;
  // Creates or truncates `path`, writes the bytes and flushes them to disk.
  virtual void writeSynced(const QString& path, QByteArrayView bytes) const = 0;
  // Puts `from` in the place of `to` in one rename, replacing it.
  virtual void rename(const QString& from, const QString& to) const = 0;
  // A copy of `from` at `to`, replacing it; no part of a copy stays behind
  // when it fails.
  virtual void copy(const QString& from, const QString& to) const = 0;
  // Deletes the file; nothing to do when it is absent.
  virtual void remove(const QString& path) const = 0;
};

// The files of this computer.
class LocalEncryptionFiles final : public EncryptionFiles {
 public:
  [[nodiscard]] bool exists(const QString& path) const override;
  [[nodiscard]] QByteArray readAll(const QString& path) const override;
  void writeSynced(const QString& path, QByteArrayView bytes) const override;
  void rename(const QString& from, const QString& to) const override;
  void copy(const QString& from, const QString& to) const override;
  void remove(const QString& path) const override;
};

}  // namespace pv
