// The cloud store's REST wire: any bytes as a typed value, as a fields
// object and as the reply body of every call. Decoding never throws; a
// decoded value that has a wire form encodes to one that decodes back the
// same; every reply gives its value or one of the client's failures, of
// the kind its status names, with one of the client's messages. The whole
// input is the body; fuzz_support.h's header bytes are not used, but the
// first byte also picks the status of the reply.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>

#include "cloud/store/firestore_replies.h"
#include "cloud/store/firestore_values.h"
#include "core/error.h"
#include "core/json_text.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::FirestoreFailure;
using pv::FirestoreFailureKind;
using pv::fuzz::check;

const QString kRoot = QStringLiteral("projects/p/databases/(default)/documents");

void checkRoundTrip(const pv::FirestoreValue& value, const QString& shown) {
  pv::OrderedJson wire;
  try {
    wire = pv::encodeValue(value);
  } catch (const pv::ArgumentError&) {
    return;  // a real too large for JSON, a timestamp outside the wire's years
  }
  check(pv::decodeValue(wire) == value, "a value that does not read back", shown);
}

void checkFailure(int status, const FirestoreFailure& failure, const QString& shown) {
  static const QStringList shapes = {
      QStringLiteral("expected a JSON document object"), QStringLiteral("a document reply with no updateTime"),
      QStringLiteral("expected a JSON array reply from runQuery"),
      QStringLiteral("beginTransaction replied with no transaction id"),
      QStringLiteral("expected a JSON array reply from batchGet")};
  switch (status) {
    case 200:
      check(failure.kind == FirestoreFailureKind::serverError, "a 200 failing with another kind", shown);
      check(shapes.contains(failure.message) || failure.message.startsWith(QStringLiteral("unparseable reply: ")),
            "a 200 failing with another message", shown);
      return;
    case 401:
      check(failure.kind == FirestoreFailureKind::unauthenticated, "401 of another kind", shown);
      return;
    case 403:
      check(failure.kind == FirestoreFailureKind::permissionDenied, "403 of another kind", shown);
      return;
    case 404:
      check(failure.kind == FirestoreFailureKind::notFound, "404 of another kind", shown);
      return;
    case 409:
      check(failure.kind == FirestoreFailureKind::aborted, "409 of another kind", shown);
      return;
    default:
      check(failure.kind == FirestoreFailureKind::serverError &&
                failure.message.startsWith(QStringLiteral("Firestore replied %1: ").arg(status)),
            "another status that is no server error", shown);
  }
}

template <class T>
void checkReply(int status, const pv::FirestoreResult<T>& result, const QString& shown) {
  if (const FirestoreFailure* failure = result.failureIf()) {
    checkFailure(status, *failure, shown);
  } else {
    check(status == 200 || status == 404, "a success of a failing status", shown);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString shown = QString::fromLatin1(bytes.left(200).toHex());
  static const int statuses[] = {200, 401, 403, 404, 409, 500, 502};
  const int picked = size > 0 ? statuses[data[0] % 7] : 200;
  pv::fuzz::guarded([&] {
    const pv::OrderedJson json = pv::parseOrderedJson(std::string_view(bytes.constData(), size));
    if (!json.is_discarded()) {
      checkRoundTrip(pv::decodeValue(json), shown);
      checkRoundTrip(pv::FirestoreValue(pv::decodeFields(json)), shown);
    }
    for (const int status : {200, picked}) {
      const QStringList paths = {QStringLiteral("a/b"), QStringLiteral("c/d")};
      const auto get = pv::readGetReply(status, bytes);
      if (status == 404) check(get.succeeded() && !get.value().has_value(), "a 404 that is not a missing document", shown);
      checkReply(status, get, shown);
      checkReply(status, pv::readQueryReply(status, bytes), shown);
      checkReply(status, pv::readEmptyReply(status, bytes), shown);
      checkReply(status, pv::readBeginTransactionReply(status, bytes), shown);
      const auto batch = pv::readBatchGetReply(status, bytes, kRoot, paths);
      checkReply(status, batch, shown);
      if (batch.succeeded()) {
        for (const QString& path : paths) check(batch.value().contains(path), "a requested path left out", shown);
      }
    }
  });
  return 0;
}
