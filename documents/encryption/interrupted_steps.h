// What an encryption, a re-wrap of the key slots or a restore leaves beside
// the document P when the process stops part-way, and how an open puts it
// right first. Each of those operations orders its renames so that every
// state on disk tells how far it got:
// - P.restore.tmp is there: a restore had not replaced P yet; slots it set
//   aside as P.pvkeys.bak go back in place (undone).
// - Otherwise P is an SQLCipher file without P.pvkeys: the encrypted copy of
//   a conversion or of an encrypted backup is in place and its slots wait in
//   P.pvkeys.tmp (finished); failing that, slots set aside are P's own.
// - P is a plain SQLite file with P.pvkeys and the encrypted copy that was
//   to replace it (P.tmp-encrypting or P.restore.tmp): an earlier build put
//   the slots in place first; they open nothing there and go, and P opens
//   as the plain document it is.
// Whatever working file remains after that belongs to a step that did not
// finish and goes too: P.pvkeys.tmp, P.pvkeys.bak, P.tmp-encrypting,
// P.restore.tmp and the encryption journal's working file.
//
// The encryption journal P + ".encryption-journal" is written before the
// encrypted copy replaces a plain document and names the documents whose
// backups are plain copies; once P is encrypted, those backups go before the
// journal does (the document manager's part). Blocking.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace pv {

enum class DocumentHead {
  plain,    // starts with SQLite's header
  other,    // anything else: an SQLCipher file
  unknown,  // missing, empty or unreadable
};

[[nodiscard]] DocumentHead documentHead(const QString& path);

// Finishes or undoes the interrupted step found beside `path` as above.
// Leaves everything alone when P's head is unknown. Never throws: a file
// that cannot be moved stays, and the open says what it finds.
void settleInterruptedSteps(const QString& path);

[[nodiscard]] QString encryptionJournalPath(const QString& path);
// Written through a working file, flushed, and renamed into place. Throws
// FileSystemException.
void writeEncryptionJournal(const QString& path, const std::vector<QString>& plainBackupsOf);
// The documents the journal names; none without a journal. A journal that
// cannot be read names `path` alone.
[[nodiscard]] std::optional<std::vector<QString>> readEncryptionJournal(const QString& path);
// Never throws.
void removeEncryptionJournal(const QString& path) noexcept;

}  // namespace pv
