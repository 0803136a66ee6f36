// The document uid key: 32 secret bytes per synchronised document that key
// the natural-key uids of its prices, budget months, rates and
// reconciliations. It is kept in the document's settings ("uidkey.key": the
// document uid it belongs to, the key in Base64 and whether it is
// confirmed), beside the document uid this device has held or received a
// key for ("uidkey.seen"). The key and its Base64 form are secrets: never
// logged, shown or put into an error text.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <optional>

namespace pv {

class AppDatabase;
class TransactionContext;

// Key bytes that are wiped when their last holder drops them; copies share
// one buffer.
class DocumentUidKeyBytes {
 public:
  DocumentUidKeyBytes() = default;
  // Takes the bytes; a caller that keeps its own copy wipes it.
  explicit DocumentUidKeyBytes(QByteArray bytes) noexcept : bytes_(std::move(bytes)) {}
  DocumentUidKeyBytes(const DocumentUidKeyBytes&) = default;
  DocumentUidKeyBytes(DocumentUidKeyBytes&&) noexcept = default;
  DocumentUidKeyBytes& operator=(const DocumentUidKeyBytes& other);
  DocumentUidKeyBytes& operator=(DocumentUidKeyBytes&& other) noexcept;
  ~DocumentUidKeyBytes();

  [[nodiscard]] const QByteArray& bytes() const noexcept { return bytes_; }

 private:
  QByteArray bytes_;
};

// The stored key as read.
struct DocumentUidKeyState {
  QString documentUid;
  DocumentUidKeyBytes key;  // exactly 32 bytes
  bool confirmed = false;
};

// The operations on one database's stored key. The future forms run in
// their own transaction on the worker; the context forms join the caller's
// (worker thread only). Reading never fails on what is stored: a missing,
// foreign or malformed key reads as none. Write failures of the settings
// store reach the caller.
class DocumentUidKeyStore {
 public:
  // `database` must outlive the store and its futures; the futures hold a
  // copy of the store.
  explicit DocumentUidKeyStore(AppDatabase& database) noexcept : database_(database) {}

  // The key stored for `documentUid`, or for the current synchronised
  // document ("sync.documentUid") when none is given; none when there is no
  // such document, no key, or a key of another document.
  [[nodiscard]] QFuture<std::optional<DocumentUidKeyState>> readDocumentUidKeyState(
      std::optional<QString> documentUid = std::nullopt);
  // The current document's key bytes, confirmed or not.
  [[nodiscard]] QFuture<std::optional<DocumentUidKeyBytes>> readDocumentUidKey();
  // Stores the key for `documentUid` with the flag and records the uid as
  // seen. Throws ArgumentError ("key", "must be 32 bytes") for another length.
  [[nodiscard]] QFuture<void> saveDocumentUidKey(bool confirmed, QString documentUid, DocumentUidKeyBytes key);
  // Saves the stored key again with the new flag when it belongs to
  // `documentUid` and its flag differs; otherwise writes nothing.
  [[nodiscard]] QFuture<void> setDocumentUidKeyConfirmed(bool confirmed, QString documentUid);
  // False when no key is stored for `documentUid`.
  [[nodiscard]] QFuture<bool> documentUidKeyConfirmed(QString documentUid);
  [[nodiscard]] QFuture<void> markDocumentUidKeySeen(QString documentUid);
  [[nodiscard]] QFuture<bool> documentUidKeySeen(QString documentUid);
  // Deletes the key, the seen uid and every natural-key rewrite marker.
  [[nodiscard]] QFuture<void> clearDocumentUidKey();

  [[nodiscard]] std::optional<DocumentUidKeyState> readDocumentUidKeyState(
      TransactionContext& tx, const std::optional<QString>& documentUid = std::nullopt) const;
  [[nodiscard]] std::optional<DocumentUidKeyBytes> readDocumentUidKey(TransactionContext& tx) const;
  void saveDocumentUidKey(TransactionContext& tx, bool confirmed, const QString& documentUid,
                          const QByteArray& key) const;
  void setDocumentUidKeyConfirmed(TransactionContext& tx, bool confirmed, const QString& documentUid) const;
  [[nodiscard]] bool documentUidKeyConfirmed(TransactionContext& tx, const QString& documentUid) const;
  void markDocumentUidKeySeen(TransactionContext& tx, const QString& documentUid) const;
  [[nodiscard]] bool documentUidKeySeen(TransactionContext& tx, const QString& documentUid) const;
  void clearDocumentUidKey(TransactionContext& tx) const;

 private:
  AppDatabase& database_;
};

}  // namespace pv
