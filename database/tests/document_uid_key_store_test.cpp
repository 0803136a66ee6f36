#include "database/stamps/document_uid_key_store.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "database_doubles.h"
#include "database/tests/thrown_by.h"

namespace pv {
namespace {

using testing::DatabaseFixture;
using testing::sampleKey;

// Key texts in this file are test keys, but failures still compare booleans
// so that no assertion ever prints a key or its Base64 form.
class DocumentUidKeyStoreTest : public ::testing::Test {
 protected:
  std::optional<QString> get(const QString& key) { return db->getSetting(key).result(); }
  void set(const QString& key, const QString& value) { db->setSetting(key, value).waitForFinished(); }

  DatabaseFixture f;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(f.file(QStringLiteral("doc.pvdb")), f.services());
  DocumentUidKeyStore store{*db};
  const QString doc = QStringLiteral("d0c0000000000000000000000000000a");
  const QString keyBase64 = QString::fromLatin1(sampleKey().toBase64());
};

TEST_F(DocumentUidKeyStoreTest, SavesTheKeyAsJsonAndReadsItBack) {
  store.saveDocumentUidKey(true, doc, DocumentUidKeyBytes(sampleKey())).waitForFinished();
  const QString expected = QStringLiteral("{\"d\":\"%1\",\"k\":\"%2\",\"c\":true}").arg(doc, keyBase64);
  EXPECT_TRUE(get(QStringLiteral("uidkey.key")) == expected);
  EXPECT_EQ(get(QStringLiteral("uidkey.seen")), doc);

  const std::optional<DocumentUidKeyState> state = store.readDocumentUidKeyState(doc).result();
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->documentUid, doc);
  EXPECT_TRUE(state->key.bytes() == sampleKey());
  EXPECT_TRUE(state->confirmed);
  EXPECT_TRUE(store.documentUidKeyConfirmed(doc).result());

  // The current document comes from "sync.documentUid"; without it there is
  // no current key, whatever is stored.
  EXPECT_FALSE(store.readDocumentUidKeyState().result().has_value());
  EXPECT_FALSE(store.readDocumentUidKey().result().has_value());
  set(QStringLiteral("sync.documentUid"), doc);
  const std::optional<DocumentUidKeyBytes> current = store.readDocumentUidKey().result();
  ASSERT_TRUE(current.has_value());
  EXPECT_TRUE(current->bytes() == sampleKey());
}

TEST_F(DocumentUidKeyStoreTest, ReadsOnlyAWellFormedKeyOfTheDocument) {
  const QString key31 = QString::fromLatin1(sampleKey().left(31).toBase64());
  const QString key33 = QString::fromLatin1((sampleKey() + 'x').toBase64());
  struct Case {
    const char* name;
    QString stored;
    bool reads;
    bool confirmed;
  };
  const Case cases[] = {
      {"confirmed", QStringLiteral("{\"d\":\"%1\",\"k\":\"%2\",\"c\":true}").arg(doc, keyBase64), true, true},
      {"unconfirmed", QStringLiteral("{\"d\":\"%1\",\"k\":\"%2\",\"c\":false}").arg(doc, keyBase64), true, false},
      {"c absent", QStringLiteral("{\"d\":\"%1\",\"k\":\"%2\"}").arg(doc, keyBase64), true, false},
      {"c as text", QStringLiteral("{\"d\":\"%1\",\"k\":\"%2\",\"c\":\"true\"}").arg(doc, keyBase64), true, false},
      {"c as 1", QStringLiteral("{\"d\":\"%1\",\"k\":\"%2\",\"c\":1}").arg(doc, keyBase64), true, false},
      {"another document", QStringLiteral("{\"d\":\"other\",\"k\":\"%1\",\"c\":true}").arg(keyBase64), false, false},
      {"d absent", QStringLiteral("{\"k\":\"%1\",\"c\":true}").arg(keyBase64), false, false},
      {"31 bytes", QStringLiteral("{\"d\":\"%1\",\"k\":\"%2\",\"c\":true}").arg(doc, key31), false, false},
      {"33 bytes", QStringLiteral("{\"d\":\"%1\",\"k\":\"%2\",\"c\":true}").arg(doc, key33), false, false},
      {"k not text", QStringLiteral("{\"d\":\"%1\",\"k\":12,\"c\":true}").arg(doc), false, false},
      {"k not Base64", QStringLiteral("{\"d\":\"%1\",\"k\":\"%2\",\"c\":true}").arg(doc, QString(44, u'*')), false,
       false},
      {"not an object", QStringLiteral("[\"%1\"]").arg(doc), false, false},
      {"not JSON", QStringLiteral("{\"d\":"), false, false},
      {"empty", QString(), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set(QStringLiteral("uidkey.key"), c.stored);
    const std::optional<DocumentUidKeyState> state = store.readDocumentUidKeyState(doc).result();
    EXPECT_EQ(state.has_value(), c.reads);
    if (state.has_value()) {
      EXPECT_TRUE(state->key.bytes() == sampleKey());
    }
    EXPECT_EQ(store.documentUidKeyConfirmed(doc).result(), c.confirmed);
    // Reading never deletes what it cannot use.
    EXPECT_TRUE(get(QStringLiteral("uidkey.key")) == c.stored);
  }
}

TEST_F(DocumentUidKeyStoreTest, ConfirmingRewritesTheKeyOnlyWhenTheFlagChanges) {
  store.saveDocumentUidKey(false, doc, DocumentUidKeyBytes(sampleKey())).waitForFinished();
  const std::optional<QString> unconfirmed = get(QStringLiteral("uidkey.key"));
  set(QStringLiteral("uidkey.seen"), QStringLiteral("elsewhere"));

  store.setDocumentUidKeyConfirmed(false, doc).waitForFinished();
  store.setDocumentUidKeyConfirmed(true, QStringLiteral("other")).waitForFinished();
  EXPECT_TRUE(get(QStringLiteral("uidkey.key")) == unconfirmed);
  EXPECT_EQ(get(QStringLiteral("uidkey.seen")), QStringLiteral("elsewhere"));

  store.setDocumentUidKeyConfirmed(true, doc).waitForFinished();
  EXPECT_TRUE(store.documentUidKeyConfirmed(doc).result());
  EXPECT_EQ(get(QStringLiteral("uidkey.seen")), doc);
  const std::optional<DocumentUidKeyState> state = store.readDocumentUidKeyState(doc).result();
  ASSERT_TRUE(state.has_value());
  EXPECT_TRUE(state->key.bytes() == sampleKey());
  EXPECT_FALSE(store.documentUidKeyConfirmed(QStringLiteral("other")).result());
}

TEST_F(DocumentUidKeyStoreTest, SeenUidsAndClearing) {
  EXPECT_FALSE(store.documentUidKeySeen(doc).result());
  store.markDocumentUidKeySeen(doc).waitForFinished();
  EXPECT_TRUE(store.documentUidKeySeen(doc).result());
  EXPECT_FALSE(store.documentUidKeySeen(QStringLiteral("other")).result());

  store.saveDocumentUidKey(true, doc, DocumentUidKeyBytes(sampleKey())).waitForFinished();
  const QStringList cleared = {QStringLiteral("uidkey.key"),
                               QStringLiteral("uidkey.seen"),
                               QStringLiteral("uidkey.rewrittenFor"),
                               QStringLiteral("uidkey.rewrittenFor.investment_prices"),
                               QStringLiteral("uidkey.rewrittenFor.budget_limit_history"),
                               QStringLiteral("uidkey.rewrittenFor.exchange_rates"),
                               QStringLiteral("uidkey.rewrittenFor.reconciliations")};
  for (const QString& key : cleared.mid(2)) set(key, QStringLiteral("marker"));
  set(QStringLiteral("sync.documentUid"), doc);

  store.clearDocumentUidKey().waitForFinished();
  for (const QString& key : cleared) {
    SCOPED_TRACE(key.toStdString());
    EXPECT_FALSE(get(key).has_value());
  }
  EXPECT_FALSE(store.documentUidKeySeen(doc).result());
  EXPECT_FALSE(store.readDocumentUidKey().result().has_value());
  EXPECT_EQ(get(QStringLiteral("sync.documentUid")), doc);  // the registry's, not the store's
}

TEST_F(DocumentUidKeyStoreTest, RefusesAKeyOfAnotherLengthWithoutShowingIt) {
  const QByteArray shortKey = sampleKey().left(31);
  const std::optional<ArgumentError> error = pv::testing::thrownBy<ArgumentError>([&] {
    store.saveDocumentUidKey(true, doc, DocumentUidKeyBytes(shortKey)).waitForFinished();
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_STREQ(error->what(), "key: must be 32 bytes");
  EXPECT_FALSE(get(QStringLiteral("uidkey.key")).has_value());
  EXPECT_FALSE(get(QStringLiteral("uidkey.seen")).has_value());
}

}  // namespace
}  // namespace pv
