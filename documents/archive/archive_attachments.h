// The attachment files of an archive: each archived row's file found in the
// source's attachments folder (a received copy or the stored name), copied
// into the archive's attachments folder under a free name, and the row's
// stored name changed when it differs. Names from rows may come from another
// computer: a stored name that fails the safe-stored-path check is a missing
// file, and a copied file's name must pass isPlainName. A symbolic link, or
// a file reached through a linked folder, is a missing file too, as in
// backups: the archive copies nothing from outside the attachments folder.
// Blocking; call it off the UI thread.
#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace pv {

class AppDatabase;
class ArchiveFiles;
class Clock;

// The first of name, "base (2).ext" ... "base (999).ext" that is free in
// `folder` or names a file of exactly `length` bytes (shared, not copied
// again); past that the current time in microseconds and the extension.
[[nodiscard]] QString archiveFreeName(const ArchiveFiles& files, const QString& folder, const QString& name,
                                      qint64 length);

// Copies the files of the staging document's attachment rows. Every file it
// copied is appended to `copied` as soon as it exists, also when a later step
// fails. Throws the first failure.
void copyAttachmentFiles(ArchiveFiles& files, const Clock& clock, AppDatabase& staging, AppDatabase& source,
                         const QString& sourcePath, const QString& target, std::vector<QString>& copied);

}  // namespace pv
