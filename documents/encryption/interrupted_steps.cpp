#include "documents/encryption/interrupted_steps.h"

#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "core/outside_errors.h"
#include "documents/encryption/encryption_files.h"

namespace pv {
namespace {

constexpr char kSqliteHeader[] = "SQLite format 3";  // with its NUL: 16 bytes
constexpr qsizetype kHeaderBytes = 16;
const char* const kJournalKey = "plainBackupsOf";

QString sidecarOf(const QString& path) { return path + QStringLiteral(".pvkeys"); }
QString journalWorkingPath(const QString& path) { return encryptionJournalPath(path) + QStringLiteral(".tmp"); }

bool pathExists(const QString& path) { return QFileInfo::exists(path); }

// Each step either happens whole or not at all; one that fails leaves the
// state it found, which the next open tries again.
void moveQuietly(const QString& from, const QString& to) noexcept {
  try {
    LocalEncryptionFiles().rename(from, to);
  } catch (...) {
  }
}

void removeFileQuietly(const QString& path) noexcept {
  try {
    LocalEncryptionFiles().remove(path);
  } catch (...) {
  }
}

}  // namespace

DocumentHead documentHead(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return DocumentHead::unknown;
  const QByteArray head = file.read(kHeaderBytes);
  if (head.size() < kHeaderBytes) return DocumentHead::unknown;
  return head == QByteArray(kSqliteHeader, kHeaderBytes) ? DocumentHead::plain : DocumentHead::other;
}

void settleInterruptedSteps(const QString& path) {
  const DocumentHead head = documentHead(path);
  if (head == DocumentHead::unknown) return;
  const QString sidecar = sidecarOf(path);
  const QString incoming = sidecar + QStringLiteral(".tmp");
  const QString setAside = sidecar + QStringLiteral(".bak");
  const QString restoring = path + QStringLiteral(".restore.tmp");
  if (pathExists(restoring)) {
    // The restore's copy never replaced P: P keeps the slots it had.
    if (pathExists(setAside)) moveQuietly(setAside, sidecar);
  } else if (head == DocumentHead::other && !pathExists(sidecar)) {
    // An encrypted copy was put in place only with its slots beside it,
    // verified or copied from its backup; slots set aside are P's own.
    if (pathExists(incoming)) {
      moveQuietly(incoming, sidecar);
    } else if (pathExists(setAside)) {
      moveQuietly(setAside, sidecar);
    }
  }
  // Slots beside a plain file open nothing there. An earlier build put them
  // in place before the encrypted copy (of a conversion or of a restore)
  // replaced P; without such a copy beside it the sidecar is left alone.
  const QString encrypting = path + QStringLiteral(".tmp-encrypting");
  if (head == DocumentHead::plain && pathExists(sidecar) && (pathExists(encrypting) || pathExists(restoring))) {
    removeFileQuietly(sidecar);
  }
  for (const QString& leftover :
       {incoming, setAside, encrypting, encrypting + QStringLiteral("-journal"), encrypting + QStringLiteral("-wal"),
        encrypting + QStringLiteral("-shm"), restoring, restoring + QStringLiteral("-wal"),
        restoring + QStringLiteral("-shm"), journalWorkingPath(path)}) {
    if (pathExists(leftover)) removeFileQuietly(leftover);
  }
}

QString encryptionJournalPath(const QString& path) { return path + QStringLiteral(".encryption-journal"); }

void writeEncryptionJournal(const QString& path, const std::vector<QString>& plainBackupsOf) {
  nlohmann::ordered_json paths = nlohmann::ordered_json::array();
  for (const QString& each : plainBackupsOf) paths.push_back(each.toStdString());
  nlohmann::ordered_json journal = nlohmann::ordered_json::object();
  journal[kJournalKey] = std::move(paths);
  const std::string text = dumpJson(journal);
  const QString working = journalWorkingPath(path);
  const LocalEncryptionFiles files;
  try {
    files.writeSynced(working, QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    files.rename(working, encryptionJournalPath(path));
  } catch (...) {
    removeFileQuietly(working);
    throw;
  }
}

std::optional<std::vector<QString>> readEncryptionJournal(const QString& path) {
  const QString journalPath = encryptionJournalPath(path);
  if (!pathExists(journalPath)) return std::nullopt;
  std::vector<QString> named;
  try {
    const QByteArray bytes = LocalEncryptionFiles().readAll(journalPath);
    const nlohmann::json parsed = parseJson(bytes.toStdString());
    if (parsed.is_object() && parsed.contains(kJournalKey) && parsed[kJournalKey].is_array()) {
      for (const auto& entry : parsed[kJournalKey]) {
        if (entry.is_string()) named.push_back(QString::fromStdString(entry.get<std::string>()));
      }
    }
  } catch (...) {
    named.clear();
  }
  if (named.empty()) named.push_back(path);
  return named;
}

void removeEncryptionJournal(const QString& path) noexcept { removeFileQuietly(encryptionJournalPath(path)); }

}  // namespace pv
