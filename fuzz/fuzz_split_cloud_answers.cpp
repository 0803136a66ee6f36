// The invitation and claim functions' answers as sharing a split and
// claiming an invitation read them: any
// bytes as the body of an answer of any status. The reader never throws;
// a status other than 200 gives the problem of its table and no token; a
// token is never empty, and its invite and open-in-app addresses carry it
// encoded so that it reads back exactly. A body that is a JSON object also
// becomes document fields that travel on the store's wire and read back
// equal. The claim reader never throws either: 401 and 500 and above keep
// the token, other statuses refuse by their table, and a success names a
// non-empty group and group. Layout: byte 0 picks the status ('2' 200,
// '1' 401, '3' 403, '4' 404, '7' 409, 'g' 410, '9' 429, '5' 503, '0' 500,
// any other byte 100 plus its value); the rest is the body. fuzz_support.h's header bytes are not used.
#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <variant>

#include "cloud/store/firestore_values.h"
#include "core/json_text.h"
#include "fuzz/fuzz_support.h"
#include "split/cloud/loftdesk_split_claim.h"
#include "split/cloud/loftdesk_split_share_problem.h"
#include "split/cloud/split_share_wire.h"

namespace {

using pv::LoftdeskSplitShareProblem;
using pv::fuzz::check;

int statusOf(std::uint8_t byte) {
  switch (byte) {
    case '2':
      return 200;
    case '1':
      return 401;
    case '3':
      return 403;
    case '9':
      return 429;
    case '5':
      return 503;
    case '0':
      return 500;
    case '4':
      return 404;
    case '7':
      return 409;
    case 'g':
      return 410;
    default:
      return 100 + byte;
  }
}

LoftdeskSplitShareProblem refusalOf(int status) {
  switch (status) {
    case 401:
      return LoftdeskSplitShareProblem::signIn;
    case 403:
      return LoftdeskSplitShareProblem::notMember;
    case 429:
      return LoftdeskSplitShareProblem::rateLimited;
    case 503:
      return LoftdeskSplitShareProblem::unavailable;
    default:
      return LoftdeskSplitShareProblem::inviteFailed;
  }
}

// The token as a query component after `prefix`, decoded.
QString tokenIn(const QString& address, const QString& prefix, const QString& shown) {
  check(address.startsWith(prefix), "an address with another beginning", shown);
  const QString encoded = address.mid(prefix.size());
  for (const QChar c : encoded) {
    const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                         c == u'-' || c == u'.' || c == u'_' || c == u'~' || c == u'%' || c == u'+';
    check(allowed, "a character left unencoded", shown);
  }
  QByteArray bytes = encoded.toLatin1();
  bytes.replace('+', ' ');
  return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

void checkToken(const QString& token, const QString& shown) {
  check(!token.isEmpty(), "an empty token", shown);
  const pv::SplitShareWire wire(QStringLiteral("https://invite.example/"));
  check(tokenIn(wire.inviteUrl(token), QStringLiteral("https://invite.example/s?claimToken="), shown) == token,
        "an invite address that does not give the token back", shown);
  check(tokenIn(wire.openInAppUrl(token), QStringLiteral("https://invite.example/open?claimToken="), shown) == token,
        "an open-in-app address that does not give the token back", shown);
}

void checkFields(const QByteArray& body, const QString& shown) {
  const pv::OrderedJson json =
      pv::parseOrderedJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
  if (!json.is_object()) return;
  const pv::FirestoreFields fields = pv::SplitShareWire::fieldsOfJson(json);
  check(fields.size() == json.size(), "fields lost or made up", shown);
  check(pv::decodeFields(pv::encodeFields(fields)) == fields, "fields that do not read back from the wire", shown);
}

void checkClaim(int status, const QByteArray& body, const QString& shown) {
  using pv::LoftdeskSplitClaimProblem;
  const std::optional<pv::LoftdeskSplitClaimOutcome> outcome = pv::SplitClaimWire::readAnswer(status, body);
  const bool kept = status == 401 || status >= 500;
  check(outcome.has_value() != kept, "a claim kept or ended against the table", shown);
  if (!outcome) return;
  if (outcome->succeeded()) {
    check(status == 200, "a claim that succeeded on a refusal", shown);
    check(!outcome->groupId.isEmpty() && !outcome->groupName.isEmpty(), "a claimed group without a name", shown);
    check(pv::messageIn(*outcome).endsWith(QStringLiteral("\" was added to your account.")), "a success's words", shown);
    return;
  }
  check(outcome->groupId.isEmpty(), "a refusal naming a group", shown);
  const LoftdeskSplitClaimProblem expected = status == 404 || status == 410 ? LoftdeskSplitClaimProblem::expired
                                             : status == 409                ? LoftdeskSplitClaimProblem::alreadyClaimed
                                                                            : LoftdeskSplitClaimProblem::notAdded;
  check(*outcome->problem == expected, "a claim refusal outside the table", shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int status = statusOf(data[0]);
  const QByteArray body(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  const QString shown = QString::number(status) + u' ' + QString::fromLatin1(body.left(200).toHex());
  pv::fuzz::guarded([&] {
    const pv::SplitInviteAnswer answer = pv::SplitShareWire::readInviteAnswer(status, body);
    if (const QString* token = std::get_if<QString>(&answer)) {
      check(status == 200, "a token from a refusal", shown);
      checkToken(*token, shown);
    } else if (status == 200) {
      check(std::get<LoftdeskSplitShareProblem>(answer) == LoftdeskSplitShareProblem::noLink,
            "a 200 without a token that is not noLink", shown);
    } else {
      check(std::get<LoftdeskSplitShareProblem>(answer) == refusalOf(status), "a refusal outside the table", shown);
    }
    checkFields(body, shown);
    checkClaim(status, body, shown);
  });
  return 0;
}
