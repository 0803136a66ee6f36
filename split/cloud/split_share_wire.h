// What a shared split looks like in the cloud: the paths and fields of its
// group, member and expense documents, the body of the invitation
// function's request and the reading of its answer, and the invitation
// addresses built on the invitation web address. Every field written is
// merged into its document. Pure; any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <variant>

#include "cloud/store/firestore_values.h"
#include "core/decimal.h"
#include "core/json_text.h"
#include "split/cloud/loftdesk_split_share_problem.h"
#include "split/model/insertion_ordered_map.h"
#include "split/model/split_expense.h"

namespace pv {

struct SplitShareLink {
  QString url;  // the invite address
  friend bool operator==(const SplitShareLink&, const SplitShareLink&) = default;
};

// What sharing gives the share sheet. Links are minted per person in the
// sheet, so both lists stay empty.
struct SplitShareResult {
  QStringList invitedMemberIds;
  QStringList failedMemberIds;
  friend bool operator==(const SplitShareResult&, const SplitShareResult&) = default;
};

// The claim token of an answer, or the problem it stands for.
using SplitInviteAnswer = std::variant<QString, LoftdeskSplitShareProblem>;

class SplitShareWire {
 public:
  // A body past this is no answer of the invitation function.
  static constexpr qint64 kAnswerLimit = 64 * 1024;

  // `webAddress`: the invitation web site, without a trailing "/".
  explicit SplitShareWire(QString webAddress);

  [[nodiscard]] static QString groupPath(const QString& groupId);
  [[nodiscard]] static QString memberPath(const QString& groupId, const QString& memberId);
  [[nodiscard]] static QString expensePath(const QString& groupId, const QString& expenseUid);

  [[nodiscard]] static FirestoreFields groupDoc(const QString& ownerUid, const QString& currency, const QString& name);
  [[nodiscard]] static FirestoreFields memberDoc(const QString& displayName);
  // Member id to decimal text; an empty snapshot writes no map, so nothing
  // already published is cleared.
  [[nodiscard]] static FirestoreFields shareSnapshotFields(const QString& currency, int minorUnitDigits,
                                                           const InsertionOrderedMap<Decimal>& snapshot);
  // The stored JSON form of the expense as document fields.
  [[nodiscard]] static FirestoreFields expenseDoc(const SplitExpense& expense);
  // A JSON object's members as fields: objects as maps, arrays as lists,
  // integers exact, null as an absent value. Anything else: no fields.
  [[nodiscard]] static FirestoreFields fieldsOfJson(const OrderedJson& object);

  // {"groupId"} then "memberId" and "displayNameHint" when not empty.
  [[nodiscard]] static QByteArray inviteRequestBody(const QString& groupId, const QString& memberId,
                                                    const QString& displayNameHint);
  // 200 with a non-empty "token": the token; 200 otherwise noLink; 401
  // signIn, 403 notMember, 429 rateLimited, 503 unavailable, any other
  // status inviteFailed. Never throws.
  [[nodiscard]] static SplitInviteAnswer readInviteAnswer(int status, const QByteArray& body);

  // The web address, "/s?claimToken=" and the encoded token.
  [[nodiscard]] QString inviteUrl(const QString& token) const;
  // The web address, "/open?claimToken=" and the encoded token.
  [[nodiscard]] QString openInAppUrl(const QString& token) const;
  // UTF-8 with every byte but letters, digits, "-", ".", "_" and "~"
  // percent-encoded, a space as "+".
  [[nodiscard]] static QString queryComponent(const QString& text);

 private:
  QString webAddress_;
};

}  // namespace pv
