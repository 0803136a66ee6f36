// Doubles for the encryption tests: a fault plan that fails the Nth file
// operation or key derivation, the file layer and the password hash that
// follow it, and plain documents made and read with SQLite directly.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>
#include <mutex>
#include <string>

#include "core/outside_errors.h"
#include "database/engine/connection.h"
#include "database/engine/document_key.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/untrusted_file_precautions.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "documents/crypto/tests/crypto_fakes.h"
#include "documents/encryption/encryption_files.h"

namespace pv::testsupport {

// The passwords and recovery codes the encryption tests protect documents with.
inline const QByteArray kPassword = "correct horse";
inline const QByteArray kRecoveryCode = QByteArray(15, '\x2a');
inline const QByteArray kNewPassword = "battery staple";
inline const QByteArray kNewRecoveryCode = QByteArray(15, '\x11');

// Counts the steps that can fail; the step numbered `failAt` (from 1) throws.
class FaultPlan {
 public:
  explicit FaultPlan(int failAt = 0) : failAt_(failAt) {}
  void step(const char* what) {
    const std::lock_guard lock(mutex_);
    if (++count_ == failAt_) {
      failed_ = what;
      throw FileSystemException(std::string("injected failure: ") + what);
    }
  }
  [[nodiscard]] int count() const {
    const std::lock_guard lock(mutex_);
    return count_;
  }
  [[nodiscard]] std::string failed() const {
    const std::lock_guard lock(mutex_);
    return failed_;
  }

 private:
  mutable std::mutex mutex_;
  int failAt_;
  int count_ = 0;
  std::string failed_;
};

class FailingFiles final : public EncryptionFiles {
 public:
  explicit FailingFiles(std::shared_ptr<FaultPlan> plan) : plan_(std::move(plan)) {}
  bool exists(const QString& path) const override { return local_.exists(path); }
  QByteArray readAll(const QString& path) const override {
    plan_->step("read");
    return local_.readAll(path);
  }
  void writeSynced(const QString& path, QByteArrayView bytes) const override {
    plan_->step("write");
    local_.writeSynced(path, bytes);
  }
  void rename(const QString& from, const QString& to) const override {
    plan_->step("rename");
    local_.rename(from, to);
  }
  void copy(const QString& from, const QString& to) const override {
    plan_->step("copy");
    local_.copy(from, to);
  }
  void remove(const QString& path) const override {
    plan_->step("remove");
    local_.remove(path);
  }

 private:
  std::shared_ptr<FaultPlan> plan_;
  LocalEncryptionFiles local_;
};

class FailingHash final : public PasswordHash {
 public:
  explicit FailingHash(std::shared_ptr<FaultPlan> plan) : plan_(std::move(plan)) {}
  void argon2id(std::span<unsigned char> out, QByteArrayView secret, std::span<const unsigned char> salt,
                std::uint64_t opsLimit, std::size_t memLimitBytes) const override {
    plan_->step("derive");
    cheap_.argon2id(out, secret, salt, opsLimit, memLimitBytes);
  }

 private:
  std::shared_ptr<FaultPlan> plan_;
  testing::CheapPasswordHash cheap_;
};

inline std::shared_ptr<const Sodium> cheapSodium(std::shared_ptr<FaultPlan> plan = std::make_shared<FaultPlan>()) {
  return std::make_shared<const Sodium>(std::make_shared<testing::CountingRandom>(),
                                        std::make_shared<FailingHash>(std::move(plan)));
}

inline QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A plain document in WAL mode with rows, an index and a user version.
inline void makePlainDocument(const QString& path, int rows = 3) {
  Connection connection = Connection::open(path);
  connection.execute("PRAGMA journal_mode=WAL;");
  connection.execute("CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT NOT NULL);");
  connection.execute("CREATE INDEX notes_body ON notes(body);");
  connection.execute("BEGIN;");
  for (int i = 1; i <= rows; ++i) {
    connection.execute("INSERT INTO notes(body) VALUES ('note " + std::to_string(i) + "');");
  }
  connection.execute("COMMIT;");
  connection.execute("PRAGMA user_version = 43;");
}

// The notes and the user version of a document, read with the key when given.
inline std::string readDocument(const QString& path, const SecretBytes* key = nullptr) {
  Connection connection = Connection::open(path, Connection::OpenMode::readOnly);
  if (key != nullptr) {
    const QByteArray raw(reinterpret_cast<const char*>(key->data()), static_cast<qsizetype>(key->size()));
    executeKeyStatement(connection, *DocumentKey::fromRaw(raw));
  }
  std::string text;
  Statement notes = connection.prepare("SELECT body FROM notes ORDER BY id;");
  while (notes.step()) text += notes.row().text(0).toStdString() + ";";
  Statement version = connection.prepare("PRAGMA user_version;");
  if (version.step()) text += "v" + std::to_string(version.row().integer(0));
  return text;
}

}  // namespace pv::testsupport
