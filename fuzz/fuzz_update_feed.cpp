// The update feed's signature envelope and its reader.
// Flag 1 reads the text's bytes as a signature envelope: one that decodes
// gives 64 bytes that encode and decode back to themselves, and no such
// signature holds for the text under a fixed key. Otherwise the bytes are a
// feed (flag 2 puts them inside a channel of the feed's root): a feed that
// reads reads the same again, every item has a readable version, an absolute
// package address, a positive length and a 64-byte signature, there is a date
// slot for every item, and the newest item after a version is newer than it.
#include <QByteArray>
#include <cstdint>
#include <optional>

#include "fuzz/fuzz_support.h"
#include "update/feed/update_feed.h"

namespace {

using pv::fuzz::check;

void envelope(const QByteArray& bytes) {
  const std::optional<QByteArray> signature = pv::detachedSignatureOf(bytes);
  if (!signature) return;
  check(signature->size() == pv::kEd25519SignatureBytes, "a signature of another length", QString::fromLatin1(bytes));
  check(pv::detachedSignatureOf(signature->toBase64()) == signature, "a signature that does not encode back",
        QString::fromLatin1(bytes));
  const QByteArray key(pv::kEd25519PublicKeyBytes, '\x11');
  check(!pv::signatureHolds(bytes, *signature, key), "a made-up signature held", QString::fromLatin1(bytes));
}

void feed(const QByteArray& xml) {
  const std::optional<pv::UpdateFeed> read = pv::readUpdateFeed(xml);
  if (!read) return;
  const std::optional<pv::UpdateFeed> again = pv::readUpdateFeed(xml);
  check(again && again->items == read->items && again->itemDates == read->itemDates, "a feed read two ways",
        QString::fromUtf8(xml));
  check(read->itemDates.size() >= read->items.size(), "an item without its date slot", QString::fromUtf8(xml));
  for (const pv::UpdateFeedItem& item : read->items) {
    check(pv::compareVersions(item.version, item.version) == 0, "an item whose version does not read", item.version);
    check(!item.displayVersion.isEmpty(), "an item without a display version", item.version);
    check(item.packageUrl.isValid() && !item.packageUrl.isRelative(), "an item without an absolute package",
          item.packageUrl.toString());
    check(item.packageLength > 0, "an item without a length", item.version);
    check(item.packageSignature.size() == pv::kEd25519SignatureBytes, "an item with a signature of another length",
          item.version);
  }
  for (const char* running : {"0", "1.0", "99999.1"}) {
    const std::optional<pv::UpdateFeedItem> newest = pv::newestItemAfter(*read, QString::fromLatin1(running));
    if (!newest) continue;
    check(pv::compareVersions(newest->version, QString::fromLatin1(running)).value_or(0) > 0,
          "a newest item that is not newer", newest->version);
    for (const pv::UpdateFeedItem& item : read->items) {
      check(pv::compareVersions(item.version, newest->version).value_or(0) <= 0, "an item newer than the newest",
            item.version);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    if (in.flag(1)) {
      envelope(in.bytes);
      return;
    }
    feed(in.flag(2) ? "<rss xmlns:pv=\"urn:pennyvane:update\"><channel>" + in.bytes + "</channel></rss>" : in.bytes);
  });
  return 0;
}
