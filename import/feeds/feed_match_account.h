// The ledger account a feed's match makes for a bank account the user
// chose "Create new account" for. The future finishes on the document's
// database worker thread.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace pv {

class AppDatabase;

struct FeedMatchAccount {
  qint64 id = 0;
  std::optional<QString> uid;  // none in a document that gives rows no uid
};

// A new account named `name`, with its id and uid as written; fails when it
// is not written.
[[nodiscard]] QFuture<FeedMatchAccount> addFeedMatchAccount(AppDatabase& db, QString name);

}  // namespace pv
