#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <variant>

#include "import/legacy/pvk/pvk_store.h"
#include "import/testing/pvk_writer.h"

namespace pv {
namespace {

// Store bytes written by hand.
struct Bytes {
  QByteArray data;
  Bytes& u8(quint32 v) {
    data.append(static_cast<char>(v & 0xFF));
    return *this;
  }
  Bytes& u16(quint32 v) { return u8(v).u8(v >> 8); }
  Bytes& u32(quint32 v) { return u16(v).u16(v >> 16); }
  Bytes& raw(const QByteArray& bytes) {
    data += bytes;
    return *this;
  }
  Bytes& dbl(double x) {
    char b[8];
    std::memcpy(b, &x, 8);
    data.append(b, 8);
    return *this;
  }
  Bytes& zeros(int n) {
    data.append(QByteArray(n, '\0'));
    return *this;
  }
};

// Entry 1 with one account whose name is `name` (its length prefix
// included), then the five other counts at zero.
QByteArray entryOneWithName(const QByteArray& name) {
  Bytes b;
  b.u32(1).u32(7).raw(name).dbl(12.5).u32(0).u32(0).u8(0).u8(0).u32(1);
  return b.zeros(20).data;
}

PvkStoreException storeFailure(const QByteArray& store) {
  try {
    (void)readStore(store);
  } catch (const PvkStoreException& e) {
    return e;
  }
  ADD_FAILURE() << "the store read";
  return PvkStoreException(0, 0, PvkStoreProblem::cutShort);
}

struct TextCase {
  const char* what;
  QByteArray prefixed;
  QString text;
  int windows1252Texts;
};

TEST(PvkStore, TextLengthPrefixes) {
  const TextCase cases[] = {
      {"empty", QByteArray(1, '\0'), QString(), 0},
      {"one-byte length, Windows-1252", QByteArray::fromHex("036162e9"), QStringLiteral(u"ab\u00E9"), 1},
      {"two-byte length", QByteArray::fromHex("ff0300616263"), QStringLiteral("abc"), 0},
      {"four-byte length", QByteArray::fromHex("ffffff03000000616263"), QStringLiteral("abc"), 0},
      {"wide, one-byte length", QByteArray::fromHex("fffeff026800ac20"), QStringLiteral(u"h\u20AC"), 0},
      {"wide, two-byte length", QByteArray::fromHex("fffeffff02006800ac20"), QStringLiteral(u"h\u20AC"), 0},
      {"wide, four-byte length", QByteArray::fromHex("fffeffffffff020000006800ac20"), QStringLiteral(u"h\u20AC"), 0},
  };
  for (const TextCase& c : cases) {
    const PvkStoreWalk walk = readStore(entryOneWithName(c.prefixed));
    EXPECT_EQ(walk.entriesRead, 1) << c.what;
    EXPECT_EQ(walk.endedAt, 2) << c.what;
    const PvkRecord& account = walk.document.collection("Account").at(7);
    ASSERT_NE(account.get<QString>("name"), nullptr) << c.what;
    EXPECT_EQ(*account.get<QString>("name"), c.text) << c.what;
    EXPECT_EQ(*account.get<bool>("closed"), true) << c.what;
    EXPECT_EQ(walk.windows1252Texts, c.windows1252Texts) << c.what;
  }
  const PvkStoreException narrow = storeFailure(entryOneWithName(QByteArray::fromHex("ffffffffffffff")));
  EXPECT_EQ(narrow.problem(), PvkStoreProblem::badString);
  EXPECT_EQ(narrow.entry(), 1);
  EXPECT_EQ(narrow.position(), 15);  // count, id, then the seven length bytes
  EXPECT_EQ(storeFailure(entryOneWithName(QByteArray::fromHex("fffeffffffffffffffff"))).problem(),
            PvkStoreProblem::badString);
  EXPECT_STREQ(narrow.what(),
               "PvkStoreException(1, 15, badString): A text in entry 1 of the Brackel file has an impossible length "
               "(at position 15).");
}

TEST(PvkStore, PackedDates) {
  EXPECT_EQ(unpackPvkDate(0xFF0FC66E), (PvkDate{2019, 3, 14}));
  EXPECT_EQ(unpackPvkDate(0xFF0FC66E)->toIso(), QStringLiteral("2019-03-14"));
  EXPECT_EQ(unpackPvkDate(0xFF000000), (PvkDate{0, 0, 0}));
  EXPECT_EQ(unpackPvkDate(0xFFFFFFFF), (PvkDate{32767, 15, 31}));
  EXPECT_EQ(unpackPvkDate(0xFE0FC66E), std::nullopt);
  EXPECT_EQ((PvkDate{7, 1, 2}).toIso(), QStringLiteral("0007-01-02"));
}

TEST(PvkStore, WhereTheStoreEnds) {
  const PvkStoreWalk empty = readStore({});
  EXPECT_EQ(empty.entriesRead, 0);
  EXPECT_EQ(empty.endedAt, 1);
  EXPECT_EQ(empty.layout, PvkPvoLayout::current);
  EXPECT_TRUE(empty.document.collection("Transaction").empty());

  PvkStoreDocument document;
  PvkRecord transaction;
  transaction.set("id", qint64{3});
  document.collection("Transaction").emplace(3, std::move(transaction));
  const QByteArray upTo28 = testing::writePvkStore(document, 28);
  const PvkStoreWalk walk = readStore(upTo28);
  EXPECT_EQ(walk.entriesRead, 28);
  EXPECT_EQ(walk.endedAt, 29);
  EXPECT_EQ(walk.entryEnds.size(), 28u);
  EXPECT_EQ(walk.entryEnds.back(), upTo28.size());
  EXPECT_EQ(walk.position, upTo28.size());

  // Three bytes into entry 29: a two-byte length of 5 with no characters.
  const PvkStoreException cut = storeFailure(upTo28 + QByteArray::fromHex("ff0500"));
  EXPECT_EQ(cut.problem(), PvkStoreProblem::cutShort);
  EXPECT_EQ(cut.entry(), 29);
  EXPECT_EQ(cut.position(), upTo28.size() + 3);

  // Entry 43 reads nothing over empty collections; entry 44 needs a byte.
  const PvkStoreWalk upTo42 = readStore(testing::writePvkStore(PvkStoreDocument(), 42));
  EXPECT_EQ(upTo42.entriesRead, 43);
  EXPECT_EQ(upTo42.endedAt, 44);

  const QByteArray all = testing::writePvkStore(PvkStoreDocument(), 55);
  const PvkStoreWalk complete = readStore(all);
  EXPECT_EQ(complete.entriesRead, 55);
  EXPECT_EQ(complete.endedAt, std::nullopt);
  const PvkStoreException trailing = storeFailure(all + QByteArray(1, '\0'));
  EXPECT_EQ(trailing.problem(), PvkStoreProblem::trailingBytes);
  EXPECT_EQ(trailing.entry(), 55);
  EXPECT_EQ(trailing.position(), all.size());
}

TEST(PvkStore, TheOlderLayoutOfUserPvo) {
  const QByteArray upTo48 = testing::writePvkStore(PvkStoreDocument(), 48);
  Bytes older;
  older.u32(1).raw(QByteArray(16, '\xFF')).u32(9).u32(10);  // user.pvo, older layout
  older.u32(0).u8(0).u8(0).u8(0).u32(5);                    // receipts, ticker, two keys, pvo2
  const PvkStoreWalk walk = readStore(upTo48 + older.data);
  EXPECT_EQ(walk.layout, PvkPvoLayout::older);
  EXPECT_EQ(walk.entriesRead, 55);
  EXPECT_EQ(*walk.document.single("user.pvo2")->get<qint64>("pvoFlags"), 5);
  EXPECT_TRUE(walk.document.single("user.pvo")->fields.empty());  // every field skipped

  Bytes current;
  current.u8(2).raw("ab").u32(9).u32(10).u32(0).u8(0).u8(0).u8(0).u32(5);
  EXPECT_EQ(readStore(upTo48 + current.data).layout, PvkPvoLayout::current);

  // A walk beats a failure: the older walk ends early and cleanly.
  Bytes olderShort;
  olderShort.u32(1).raw(QByteArray(16, '\xFF')).u32(9).u32(10).u32(0);
  const PvkStoreWalk early = readStore(upTo48 + olderShort.data);
  EXPECT_EQ(early.layout, PvkPvoLayout::older);
  EXPECT_EQ(early.endedAt, 51);  // entry 50 reads nothing over no transactions
  EXPECT_EQ(readStore(testing::writePvkStore(PvkStoreDocument(), 55, PvkPvoLayout::older)).layout,
            PvkPvoLayout::older);
}

TEST(PvkStore, CountsAndIds) {
  Bytes negative;
  negative.u32(0).u32(0).u32(0xFFFFFFFF).zeros(12);
  EXPECT_TRUE(readStore(negative.data).document.collection("Category").empty());

  // Two accounts with id 7: the later one is kept, once.
  Bytes twice;
  twice.u32(2);
  for (const char* name : {"\x01" "a", "\x01" "b"}) twice.u32(7).raw(name).dbl(0).u32(0).u32(0).u8(0).u8(0).u32(0);
  twice.zeros(20);
  const PvkStoreWalk kept = readStore(twice.data);
  const PvkCollection& accounts = kept.document.collection("Account");
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(*accounts.at(7).get<QString>("name"), QStringLiteral("b"));

  // A huge count ends in cutShort, not in a huge allocation.
  Bytes huge;
  huge.u32(0xFFFFFFF0).u32(1);
  const PvkStoreException cut = storeFailure(huge.data);
  EXPECT_EQ(cut.problem(), PvkStoreProblem::cutShort);
  EXPECT_EQ(cut.position(), 8);

  // The skipped password text of entry 2 is not decoded nor counted.
  Bytes skipped;
  skipped.zeros(24).raw(QByteArray::fromHex("02e9e9"));
  const PvkStoreWalk walk = readStore(skipped.data);
  EXPECT_EQ(walk.entriesRead, 2);
  EXPECT_EQ(walk.windows1252Texts, 0);
}

TEST(PvkStore, VariantsAddFieldsToRecordsInIdOrder) {
  PvkStoreDocument document;
  for (const qint64 id : {9, 2}) {
    PvkRecord transaction;
    transaction.set("id", id);
    transaction.set("amount", -12.5 * static_cast<double>(id));
    transaction.set("date", PvkDate{2020, 1, static_cast<int>(id)});
    transaction.set("extType", qint64{1});
    auto ext = std::make_shared<PvkRecord>();
    ext->set("investmentId", qint64{4});
    ext->set("count", 3.0);
    transaction.set("ext", ext);
    PvkRecordList splits(2);
    splits[0].set("amount", 1.0);
    splits[0].set("comment", QStringLiteral("first"));
    splits[1].set("amount", 2.0);
    splits[1].set("expression", QStringLiteral("1+1"));
    transaction.set("splits", std::move(splits));
    transaction.set("tagIds", PvkIdList{5, 6});
    transaction.set("uid", QStringLiteral("00112233445566778899aabbccddeeff"));
    document.collection("Transaction").emplace(id, std::move(transaction));
  }
  PvkRecord bill;
  bill.set("id", qint64{1});
  auto txn = std::make_shared<PvkRecord>();
  txn->set("amount", 40.0);
  txn->set("expression", QStringLiteral("2*20"));
  bill.set("txn", txn);
  document.collection("Bill").emplace(1, std::move(bill));

  const PvkStoreWalk walk = readStore(testing::writePvkStore(document, 55));
  EXPECT_EQ(walk.entriesRead, 55);
  const PvkCollection& read = walk.document.collection("Transaction");
  ASSERT_EQ(read.size(), 2u);
  const PvkRecord& nine = read.at(9);
  EXPECT_EQ(*nine.get<double>("amount"), -112.5);
  EXPECT_EQ(*nine.get<PvkDate>("date"), (PvkDate{2020, 1, 9}));
  EXPECT_EQ(*(*nine.get<PvkRecordBox>("ext"))->get<double>("count"), 3.0);
  const PvkRecordList& splits = *nine.get<PvkRecordList>("splits");
  ASSERT_EQ(splits.size(), 2u);
  EXPECT_EQ(*splits[0].get<QString>("comment"), QStringLiteral("first"));
  EXPECT_EQ(*splits[1].get<QString>("expression"), QStringLiteral("1+1"));
  EXPECT_EQ(*nine.get<PvkIdList>("tagIds"), (PvkIdList{5, 6}));
  EXPECT_EQ(*nine.get<QString>("uid"), QStringLiteral("00112233445566778899aabbccddeeff"));
  EXPECT_FALSE(nine.has("fitId(read, then discarded)"));
  const PvkRecord& readBill = walk.document.collection("Bill").at(1);
  EXPECT_EQ(*(*readBill.get<PvkRecordBox>("txn"))->get<QString>("expression"), QStringLiteral("2*20"));
}

}  // namespace
}  // namespace pv
