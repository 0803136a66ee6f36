// The clean-up of the import stash: a stash that earlier builds kept as the
// legacy XML export's raw text becomes the JSON payload, is overwritten with
// secure delete on, and the file is compacted so that no copy of the old text
// stays in free pages or the write-ahead log; the marker setting tells how
// far it got. It reaches a document through a raw connection to its file
// (before a pre-migration backup) or through the open document's database.
// Nothing here throws: a failure is a result with "<step>: <type name>".
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "database/engine/import_stash_scrub.h"
#include "documents/manager/manager_services.h"
#include "documents/post_open/import_corrections.h"

namespace pv {

class AppDatabase;
class Connection;
class DocumentKey;

// The stash text of a kept XML export: the JSON payload of what the XML
// reader makes of it, or the empty text when the reader refuses the text as
// no export. Other errors propagate. Pure; any thread.
[[nodiscard]] QString convertStoredXmlStash(const QString& xml);

// Whether a clean-up is due for the stash head (its first 64 characters;
// none without a stash) and the marker.
[[nodiscard]] bool stashCleanupDue(const std::optional<QString>& head, const std::optional<QString>& marker);

// What the clean-up needs of a document. Blocking; each implementation says
// on which thread.
class StashDocument {
 public:
  virtual ~StashDocument();
  [[nodiscard]] virtual std::optional<QString> setting(const QString& key) = 0;
  [[nodiscard]] virtual std::optional<QString> stashHead() = 0;
  [[nodiscard]] virtual qint64 secureDelete() = 0;
  virtual void setSecureDelete(qint64 value) = 0;
  // The payload and the marker "rewritten" in one transaction.
  virtual void rewrite(const QString& payload) = 0;
  virtual void setMarker(const QString& marker) = 0;
  // VACUUM, then the checkpoint that truncates the write-ahead log.
  virtual void compact() = 0;
};

// Over a connection of the caller's (the thread that owns it).
class RawStashDocument final : public StashDocument {
 public:
  explicit RawStashDocument(Connection& connection) : connection_(connection) {}
  [[nodiscard]] std::optional<QString> setting(const QString& key) override;
  [[nodiscard]] std::optional<QString> stashHead() override;
  [[nodiscard]] qint64 secureDelete() override;
  void setSecureDelete(qint64 value) override;
  void rewrite(const QString& payload) override;
  void setMarker(const QString& marker) override;
  void compact() override;

 private:
  void put(const QString& key, const QString& value);
  Connection& connection_;
};

// Over the open document's database: its worker runs each statement. Any
// thread but the UI's (it waits); on the worker itself the statements run
// inline.
class DatabaseStashDocument final : public StashDocument {
 public:
  explicit DatabaseStashDocument(AppDatabase& db) : db_(db) {}
  [[nodiscard]] std::optional<QString> setting(const QString& key) override;
  [[nodiscard]] std::optional<QString> stashHead() override;
  [[nodiscard]] qint64 secureDelete() override;
  void setSecureDelete(qint64 value) override;
  void rewrite(const QString& payload) override;
  void setMarker(const QString& marker) override;
  void compact() override;

 private:
  AppDatabase& db_;
};

// The conversion run by default: convertStoredXmlStash of a copy of the
// text, on the global pool, waited for.
[[nodiscard]] QString convertOffThread(const QString& xml);

// One run of the clean-up over a document. Blocking, on the document's
// thread rules.
class StashCleanup {
 public:
  using Convert = std::function<QString(const QString&)>;
  using Compact = std::function<void()>;

  // Empty `compact`: the document's own; empty `convert`: convertOffThread.
  explicit StashCleanup(StashDocument& document, Compact compact = {}, Convert convert = {});

  [[nodiscard]] StashScrubResult run() noexcept;
  // None unless the last run failed: "<step>: <type name>".
  [[nodiscard]] const std::optional<QString>& failure() const noexcept { return failure_; }

 private:
  StashDocument& document_;
  Compact compact_;
  Convert convert_;
  std::optional<QString> failure_;
};

// Whether the open database still holds a stash that needs its clean-up.
// The future fails when the reads fail.
[[nodiscard]] QFuture<bool> importCopyIsKept(AppDatabase& db);

// Opens the file read-only (keyed when `key` is given, hardened), runs
// `probe` and closes it; none for a missing or empty file or on any error.
template <class T>
using FileProbe = std::function<T(Connection&)>;
[[nodiscard]] std::optional<bool> probeDocumentFile(const QString& path, const FileProbe<bool>& probe,
                                                    const DocumentKey* key);

// Whether the file at `path` needs its clean-up; `unknown` when it exists
// but could not be read (not a database, a wrong key).
[[nodiscard]] StashProbe probeImportStash(const QString& path, const DocumentKey* key);
[[nodiscard]] bool importStashNeedsCleaning(const QString& path, const DocumentKey* key);

// The clean-up through a connection of its own when the probe answers due:
// none when done or not due, else the failure ("quick_check: ...",
// "open: ..." or a step's). A file whose quick check is not "ok" is never
// written. Blocking; not on the UI thread.
[[nodiscard]] std::optional<QString> cleanImportStashBeforeBackup(const QString& path, const DocumentKey* key);

// The clean-up before a pre-migration backup, keeping its failures for the
// report after the open.
class RawImportStashScrub final : public ImportStashScrub {
 public:
  void cleanBeforePreMigrationBackup(const QString& path, const DocumentKey* key) override;
  // The failures kept so far; the list is empty afterwards. Any thread.
  [[nodiscard]] std::vector<QString> takePreMigrationCleanupFailures();

 private:
  std::mutex mutex_;
  std::vector<QString> failures_;
};

// The probe the document manager asks before an open.
class FileImportStashProbe final : public ImportStashProbe {
 public:
  [[nodiscard]] QFuture<StashProbe> probe(const QString& path, const std::optional<QByteArray>& key) override;
};

// The clean-up of an open document, through its database. Called on the
// database's worker it runs inline and answers a finished future; elsewhere
// it runs on the repairs' pool. The database must outlive the run.
class DatabaseStashScrub final : public StashScrub {
 public:
  using Compact = std::function<void(AppDatabase&)>;
  explicit DatabaseStashScrub(AppDatabase& db, Compact compact = {}, StashCleanup::Convert convert = {});
  [[nodiscard]] QFuture<StepOutcome<StashScrubResult>> run() override;

 private:
  AppDatabase& db_;
  Compact compact_;
  StashCleanup::Convert convert_;
};

}  // namespace pv
