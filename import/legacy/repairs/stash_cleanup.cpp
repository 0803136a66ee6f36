#include "import/legacy/repairs/stash_cleanup.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/document_connection.h"
#include "database/engine/document_key.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/untrusted_file_precautions.h"
#include "database/schema/setting_keys.h"
#include "import/legacy/import_stash.h"
#include "import/legacy/legacy_format_error.h"
#include "import/legacy/legacy_xml.h"
#include "import/legacy/repairs/repair_steps.h"

namespace pv {
namespace {

const QString kStashKey = QString(settingKeys::kLegacyImportPayload);
const QString kMarkerKey = QString(settingKeys::kLegacyImportScrubbed);
const QString kRewritten = QStringLiteral("rewritten");
const QString kDone = QStringLiteral("done");

constexpr const char* kSettingSql = "SELECT value FROM settings WHERE key = ?";
constexpr const char* kHeadSql = "SELECT substr(value, 1, 64) AS head FROM settings WHERE key = ?";

// The first row's text value; none for no row or another type.
std::optional<QString> textSetting(Connection& connection, const QString& key) {
  Statement read = connection.prepare(std::string_view(kSettingSql));
  read.bind(1, SqlValue(key));
  if (!read.step() || read.row().type(0) != SqlType::text) return std::nullopt;
  return read.row().text(0);
}

// None without a stash row; a null head reads as the empty head.
std::optional<QString> headOf(Connection& connection) {
  Statement read = connection.prepare(std::string_view(kHeadSql));
  read.bind(1, SqlValue(kStashKey));
  if (!read.step()) return std::nullopt;
  return read.row().isNull(0) ? QString() : read.row().text(0);
}

qint64 secureDeleteOf(Connection& connection) {
  Statement read = connection.prepare("PRAGMA secure_delete");
  if (!read.step()) return 0;
  const int column = read.row().indexOf(u"secure_delete");
  return read.row().integer(column < 0 ? 0 : column);
}

void setSecureDeleteOf(Connection& connection, qint64 value) {
  connection.execute(QStringLiteral("PRAGMA secure_delete = %1").arg(value));
}

void compactOf(Connection& connection) {
  connection.execute("VACUUM");
  connection.execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

// A raw connection to the file, keyed like the document's own and hardened.
Connection openRaw(const QString& path, Connection::OpenMode mode, const DocumentKey* key) {
  Connection connection = Connection::open(path, mode);
  sqlite3_busy_timeout(connection.handle(), kDocumentBusyTimeoutMs);
  if (key != nullptr) executeKeyStatement(connection, *key);
  applyUntrustedFilePrecautions(connection);
  return connection;
}

bool fileHasContent(const QString& path) {
  const QFileInfo file(path);
  return file.exists() && file.size() > 0;
}

}  // namespace

QString convertStoredXmlStash(const QString& xml) {
  try {
    return legacyStashPayload(readLegacyXml(xml), xml);
  } catch (const LegacyFormatError&) {
    return QString();
  }
}

bool stashCleanupDue(const std::optional<QString>& head, const std::optional<QString>& marker) {
  if (marker == kDone) return false;
  if (marker == kRewritten) return true;
  return repairs::startsAfterBlanks(head.value_or(QString()), QLatin1Char('<'));
}

StashDocument::~StashDocument() = default;

std::optional<QString> RawStashDocument::setting(const QString& key) { return textSetting(connection_, key); }
std::optional<QString> RawStashDocument::stashHead() { return headOf(connection_); }
qint64 RawStashDocument::secureDelete() { return secureDeleteOf(connection_); }
void RawStashDocument::setSecureDelete(qint64 value) { setSecureDeleteOf(connection_, value); }

void RawStashDocument::put(const QString& key, const QString& value) {
  Statement upsert = connection_.prepare(
      R"(INSERT INTO settings ("key", value) VALUES (?, ?) ON CONFLICT ("key") DO UPDATE SET value = excluded.value)");
  upsert.bind(1, SqlValue(key));
  upsert.bind(2, SqlValue(value));
  (void)upsert.step();
}

void RawStashDocument::rewrite(const QString& payload) {
  connection_.execute("BEGIN IMMEDIATE");
  try {
    put(kStashKey, payload);
    put(kMarkerKey, kRewritten);
    connection_.execute("COMMIT");
  } catch (...) {
    try {
      connection_.execute("ROLLBACK");
    } catch (...) {
      // A failed commit may have ended the transaction already.
    }
    throw;
  }
}

void RawStashDocument::setMarker(const QString& marker) { put(kMarkerKey, marker); }
void RawStashDocument::compact() { compactOf(connection_); }

std::optional<QString> DatabaseStashDocument::setting(const QString& key) { return db_.getSetting(key).result(); }

std::optional<QString> DatabaseStashDocument::stashHead() {
  return db_.run<std::optional<QString>>([](Connection& c) { return headOf(c); }).result();
}

qint64 DatabaseStashDocument::secureDelete() {
  return db_.run<qint64>([](Connection& c) { return secureDeleteOf(c); }).result();
}

void DatabaseStashDocument::setSecureDelete(qint64 value) {
  db_.run<void>([value](Connection& c) { setSecureDeleteOf(c, value); }).waitForFinished();
}

void DatabaseStashDocument::rewrite(const QString& payload) {
  db_.transaction<void>([this, payload](TransactionContext& tx) {
       db_.setSetting(tx, kStashKey, payload);
       db_.setSetting(tx, kMarkerKey, kRewritten);
     }).waitForFinished();
}

void DatabaseStashDocument::setMarker(const QString& marker) { db_.setSetting(kMarkerKey, marker).waitForFinished(); }

void DatabaseStashDocument::compact() {
  db_.run<void>([](Connection& c) { compactOf(c); }).waitForFinished();
}

QString convertOffThread(const QString& xml) {
  // The worker converts its own copy.
  return QtConcurrent::run([copy = QString(xml.constData(), xml.size())] { return convertStoredXmlStash(copy); })
      .result();
}

StashCleanup::StashCleanup(StashDocument& document, Compact compact, Convert convert)
    : document_(document), compact_(std::move(compact)), convert_(std::move(convert)) {
  if (!compact_) compact_ = [&document] { document.compact(); };
  if (!convert_) convert_ = &convertOffThread;
}

StashScrubResult StashCleanup::run() noexcept {
  QString step = QStringLiteral("marker");
  try {
    const std::optional<QString> marker = document_.setting(kMarkerKey);
    if (marker == kDone) {
      failure_.reset();
      return StashScrubResult::nothingToDo;
    }
    bool rewroteNow = false;
    if (marker != kRewritten) {
      step = QStringLiteral("probe");
      if (!repairs::startsAfterBlanks(document_.stashHead().value_or(QString()), QLatin1Char('<'))) {
        failure_.reset();
        return StashScrubResult::nothingToDo;
      }
      step = QStringLiteral("read");
      const std::optional<QString> stash = document_.setting(kStashKey);
      if (!stash) {
        failure_.reset();
        return StashScrubResult::nothingToDo;
      }
      step = QStringLiteral("convert");
      const QString payload = convert_(*stash);
      step = QStringLiteral("rewrite");
      const qint64 before = document_.secureDelete();
      document_.setSecureDelete(1);
      try {
        document_.rewrite(payload);
      } catch (...) {
        try {
          document_.setSecureDelete(before);
        } catch (...) {
          // The rewrite's own error is the one reported.
        }
        throw;
      }
      document_.setSecureDelete(before);
      rewroteNow = true;
    }
    step = QStringLiteral("compact");
    compact_();
    step = QStringLiteral("mark");
    document_.setMarker(kDone);
    failure_.reset();
    return rewroteNow ? StashScrubResult::cleaned : StashScrubResult::compactedOnly;
  } catch (...) {
    try {
      failure_ = repairs::stepFailure(step);
    } catch (...) {
      failure_.reset();
    }
    return StashScrubResult::failed;
  }
}

QFuture<bool> importCopyIsKept(AppDatabase& db) {
  return db.run<bool>([](Connection& c) { return stashCleanupDue(headOf(c), textSetting(c, kMarkerKey)); });
}

std::optional<bool> probeDocumentFile(const QString& path, const FileProbe<bool>& probe, const DocumentKey* key) {
  try {
    if (!fileHasContent(path)) return std::nullopt;
    // The connection closes when it leaves this scope, also when the probe throws.
    Connection connection = openRaw(path, Connection::OpenMode::readOnly, key);
    return probe(connection);
  } catch (...) {
    return std::nullopt;
  }
}

StashProbe probeImportStash(const QString& path, const DocumentKey* key) {
  const std::optional<bool> due = probeDocumentFile(
      path, [](Connection& c) { return stashCleanupDue(headOf(c), textSetting(c, kMarkerKey)); }, key);
  if (due) return *due ? StashProbe::due : StashProbe::notDue;
  return fileHasContent(path) ? StashProbe::unknown : StashProbe::notDue;
}

bool importStashNeedsCleaning(const QString& path, const DocumentKey* key) {
  return probeImportStash(path, key) == StashProbe::due;
}

std::optional<QString> cleanImportStashBeforeBackup(const QString& path, const DocumentKey* key) {
  if (probeImportStash(path, key) != StashProbe::due) return std::nullopt;
  try {
    Connection connection = openRaw(path, Connection::OpenMode::readWrite, key);
    try {
      Statement check = connection.prepare("PRAGMA quick_check");
      const bool ok = check.step() && check.row().type(0) == SqlType::text && check.row().text(0) == QLatin1String("ok") &&
                      !check.step();
      if (!ok) return QStringLiteral("quick_check: QuickCheckFailed");
    } catch (...) {
      return repairs::stepFailure(QStringLiteral("quick_check"));
    }
    RawStashDocument document(connection);
    // Already off the UI thread: the conversion runs here.
    StashCleanup cleanup(document, {}, &convertStoredXmlStash);
    if (cleanup.run() == StashScrubResult::failed) return cleanup.failure().value_or(QStringLiteral("failed"));
    return std::nullopt;
  } catch (...) {
    return repairs::stepFailure(QStringLiteral("open"));
  }
}

void RawImportStashScrub::cleanBeforePreMigrationBackup(const QString& path, const DocumentKey* key) {
  try {
    std::optional<QString> failure = cleanImportStashBeforeBackup(path, key);
    if (!failure) return;
    const std::lock_guard lock(mutex_);
    failures_.push_back(std::move(*failure));
  } catch (...) {
    // The backup goes on; the stash is cleaned at open.
  }
}

std::vector<QString> RawImportStashScrub::takePreMigrationCleanupFailures() {
  const std::lock_guard lock(mutex_);
  return std::exchange(failures_, {});
}

QFuture<StashProbe> FileImportStashProbe::probe(const QString& path, const std::optional<QByteArray>& key) {
  return QtConcurrent::run(&repairs::repairsPool(), [path, key]() noexcept {
    try {
      std::shared_ptr<const DocumentKey> documentKey;
      if (key) documentKey = DocumentKey::fromRaw(*key);
      return probeImportStash(path, documentKey.get());
    } catch (...) {
      return StashProbe::unknown;
    }
  });
}

DatabaseStashScrub::DatabaseStashScrub(AppDatabase& db, Compact compact, StashCleanup::Convert convert)
    : db_(db), compact_(std::move(compact)), convert_(std::move(convert)) {}

QFuture<StepOutcome<StashScrubResult>> DatabaseStashScrub::run() {
  const auto once = [db = &db_, compact = compact_, convert = convert_]() noexcept {
    DatabaseStashDocument document(*db);
    StashCleanup::Compact compactNow;
    if (compact) compactNow = [db, compact] { compact(*db); };
    StashCleanup cleanup(document, std::move(compactNow), convert);
    const StashScrubResult result = cleanup.run();
    return StepOutcome<StashScrubResult>{result, cleanup.failure()};
  };
  if (db_.onWorkerThread()) return QtFuture::makeReadyFuture(once());
  return QtConcurrent::run(&repairs::repairsPool(), once);
}

}  // namespace pv
