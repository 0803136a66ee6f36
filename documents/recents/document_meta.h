// One entry of the recent-documents list: a document file and what was known
// of it when it was last opened. Immutable value; safe to share.
#pragma once

#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace pv {

struct DocumentMeta {
  QString path;  // never empty
  QString name;  // the file name without directory and extension, when made
  // The start of the epoch when not known.
  QDateTime lastOpened = QDateTime::fromMSecsSinceEpoch(0);
  std::optional<qint64> accounts;      // live accounts
  std::optional<qint64> transactions;  // live transactions
  std::optional<QString> documentUid;  // the cloud document it is bound to

  [[nodiscard]] bool hasOpenedTime() const { return lastOpened.toMSecsSinceEpoch() != 0; }

  // {"path", "name", "lastOpened", then "accounts", "transactions" and
  // "documentUid" when known}, in that order.
  [[nodiscard]] nlohmann::ordered_json toJson() const;

  // One element of the stored array: a bare path (the older form) or an
  // object with a non-empty "path"; none for anything else. Throws
  // ArgumentError when a member has the wrong JSON type, which makes the
  // whole list unreadable.
  [[nodiscard]] static std::optional<DocumentMeta> fromEntry(const nlohmann::ordered_json& entry);

  friend bool operator==(const DocumentMeta&, const DocumentMeta&) = default;
};

// "Home" for "/docs/Home.pvdb": the last path segment without its extension.
[[nodiscard]] QString documentNameOf(const QString& path);

}  // namespace pv
