#include <gmock/gmock.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScopeGuard>
#include <QVariantMap>

#include "app/platform/host_channels.h"
#include "host/concealed_clipboard_handler.h"
#include "host/dictation_handler.h"
#include "host/keychain_keys_handler.h"
#include "host/region_handler.h"
#include "host/tests/handlers/channel_calls.h"
#include "keychain/memory_secret_store.h"

namespace pv {
namespace {

using testsupport::badArgs;
using testsupport::ChannelPair;

QVariantMap localeReply(const char* language, const char* region) {
  return {{QStringLiteral("language"), QString::fromLatin1(language)},
          {QStringLiteral("region"), QString::fromLatin1(region)}};
}

TEST(UtilityChannels, EveryChannelAnswersAnUnknownMethodAsNotImplemented) {
  ChannelPair dictation(kDictationChannel);
  installDictationHandler(*dictation.host);
  ChannelPair clipboard(kSecretClipboardChannel);
  const ConcealedClipboardHandler concealed(*clipboard.host);
  ChannelPair keys(kKeychainKeysChannel);
  installKeychainKeysHandler(*keys.host, [](const QString&) { return std::make_unique<MemorySecretStore>(); });
  ChannelPair region(kRegionChannel);
  installRegionHandler(*region.host);
  for (const ChannelPair* each : {&dictation, &clipboard, &keys, &region}) {
    SCOPED_TRACE(each->application->name().toStdString());
    EXPECT_EQ(each->call(QStringLiteral("paste"), QVariantMap{}), MethodReply(MethodNotImplemented{}));
    EXPECT_EQ(each->call(QString()), MethodReply(MethodNotImplemented{}));
  }
  // The desktop offers no dictation to start.
  EXPECT_EQ(dictation.call(QStringLiteral("startDictation")), MethodReply(QVariant(false)));
}

TEST(RegionChannel, RepliesTheCodesOfTheSystemsLocale) {
  const struct {
    const char* name;
    QVariantMap reply;
  } cases[] = {
      {"de_CH.UTF-8", localeReply("de", "CH")},
      {"en_GB", localeReply("en", "GB")},
      {"pt_BR.UTF-8@euro", localeReply("pt", "BR")},
      {"de", localeReply("de", "")},
      {"fr.UTF-8", localeReply("fr", "")},
      {"C", localeReply("", "")},
      {"C.UTF-8", localeReply("", "")},
      {"POSIX", localeReply("", "")},
  };
  const QByteArray saved = qgetenv("LC_ALL");
  const auto restore = qScopeGuard([&] {
    if (saved.isNull()) {
      qunsetenv("LC_ALL");
    } else {
      qputenv("LC_ALL", saved);
    }
  });
  ChannelPair region(kRegionChannel);
  installRegionHandler(*region.host);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qputenv("LC_ALL", c.name);
    EXPECT_EQ(region.call(QStringLiteral("currentLocale")), MethodReply(QVariant(c.reply)));
    // Arguments are not read.
    EXPECT_EQ(region.call(QStringLiteral("currentLocale"), QStringLiteral("x")), MethodReply(QVariant(c.reply)));
  }
}

TEST(RegionChannel, TakesTheNameFromLcAllThenLcMessagesThenLang) {
  const char* const variables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  QByteArray saved[3];
  for (int i = 0; i < 3; ++i) saved[i] = qgetenv(variables[i]);
  const auto restore = qScopeGuard([&] {
    for (int i = 0; i < 3; ++i) {
      if (saved[i].isNull()) {
        qunsetenv(variables[i]);
      } else {
        qputenv(variables[i], saved[i]);
      }
    }
  });
  qputenv("LANG", "fr_FR.UTF-8");
  qputenv("LC_MESSAGES", "it_IT.UTF-8");
  qputenv("LC_ALL", "nl_BE.UTF-8");
  EXPECT_EQ(systemLocaleName(), QByteArrayLiteral("nl_BE.UTF-8"));
  qunsetenv("LC_ALL");
  EXPECT_EQ(systemLocaleName(), QByteArrayLiteral("it_IT.UTF-8"));
  qunsetenv("LC_MESSAGES");
  EXPECT_EQ(systemLocaleName(), QByteArrayLiteral("fr_FR.UTF-8"));
  qunsetenv("LANG");
  EXPECT_EQ(systemLocaleName(), QByteArrayLiteral("C"));
}

// Arguments of the wrong shape never touch the clipboard.
TEST(ConcealedClipboard, ArgumentsOfTheWrongShapeGetTheirRepliesAndLeaveTheClipboard) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("the user's own text"));
  ChannelPair channel(kSecretClipboardChannel);
  const ConcealedClipboardHandler concealed(*channel.host);
  const int before = concealed.changeCount();
  const QVariant shapes[] = {
      QVariant(),
      QVariant(QStringLiteral("KEY")),
      QVariant(QVariantMap{}),
      QVariant(QVariantMap{{QStringLiteral("text"), 42}}),
      QVariant(QVariantMap{{QStringLiteral("Text"), QStringLiteral("KEY")}}),
      QVariant(QVariantList{QStringLiteral("KEY")}),
  };
  for (const QVariant& shape : shapes) {
    SCOPED_TRACE(&shape - shapes);
    EXPECT_EQ(channel.call(QStringLiteral("copy"), shape), badArgs());
  }
  const QVariant counts[] = {
      QVariant(),
      QVariant(QStringLiteral("1")),
      QVariant(QVariantMap{}),
      QVariant(QVariantMap{{QStringLiteral("changeCount"), QString::number(before)}}),
      QVariant(QVariantMap{{QStringLiteral("changeCount"), double(before)}}),
      QVariant(before),
  };
  for (const QVariant& count : counts) {
    SCOPED_TRACE(&count - counts);
    EXPECT_EQ(channel.call(QStringLiteral("clearIfUnchanged"), count), MethodReply(QVariant(false)));
  }
  EXPECT_EQ(clipboard->text(), QStringLiteral("the user's own text"));
  EXPECT_EQ(concealed.changeCount(), before);
}

TEST(ConcealedClipboard, CopiesWithTheHintAndCountsItsOwnCopyOnce) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  ChannelPair channel(kSecretClipboardChannel);
  const ConcealedClipboardHandler concealed(*channel.host);
  const MethodReply first =
      channel.call(QStringLiteral("copy"), QVariantMap{{QStringLiteral("text"), QStringLiteral("JBSWY3DPEHPK3PXP")}});
  ASSERT_TRUE(std::holds_alternative<QVariant>(first));
  EXPECT_EQ(std::get<QVariant>(first), QVariant(concealed.changeCount()));
  EXPECT_EQ(clipboard->text(), QStringLiteral("JBSWY3DPEHPK3PXP"));
  EXPECT_EQ(clipboard->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));
  const MethodReply second =
      channel.call(QStringLiteral("copy"), QVariantMap{{QStringLiteral("text"), QStringLiteral("KEY2")}});
  EXPECT_EQ(std::get<QVariant>(second).toInt(), std::get<QVariant>(first).toInt() + 1);
  // A count that is no longer current clears nothing.
  EXPECT_EQ(channel.call(QStringLiteral("clearIfUnchanged"),
                         QVariantMap{{QStringLiteral("changeCount"), std::get<QVariant>(first)}}),
            MethodReply(QVariant(false)));
  EXPECT_EQ(clipboard->text(), QStringLiteral("KEY2"));
}

// A store whose listing fails as a locked keyring's does.
class RefusingStore final : public MemorySecretStore {
 public:
  QFuture<QStringList> names(const QString&) override {
    return QtFuture::makeExceptionalFuture<QStringList>(
        std::make_exception_ptr(SecretStoreError("keychain: could not list the items: the collection is locked")));
  }
};

TEST(KeychainListing, ListsEachNameOnceWithoutTheWrappedKeys) {
  EXPECT_EQ(listedAccounts({QStringLiteral("pv_sync.device"), QString(), QStringLiteral("fss.wrapped.k1"),
                            QStringLiteral("pv_sync.device"), QStringLiteral("investments.key"),
                            QStringLiteral("fss.wrapped.")}),
            (QStringList{QStringLiteral("pv_sync.device"), QStringLiteral("investments.key")}));

  QStringList asked;
  ChannelPair keys(kKeychainKeysChannel);
  installKeychainKeysHandler(*keys.host, [&](const QString& service) -> std::unique_ptr<SecretStore> {
    asked << service;
    auto store = std::make_unique<MemorySecretStore>();
    if (service == QLatin1String("full")) {
      for (const char* name : {"b", "fss.wrapped.x", "a"}) {
        store->write(QString::fromLatin1(name), QStringLiteral("secret")).waitForFinished();
      }
    }
    return store;
  });
  const QVariantMap full{{QStringLiteral("service"), QStringLiteral("full")}};
  EXPECT_EQ(keys.call(QStringLiteral("listAccounts"), full),
            MethodReply(QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")})));
  EXPECT_EQ(keys.call(QStringLiteral("listAccounts"), QVariantMap{{QStringLiteral("service"), QStringLiteral("empty")}}),
            MethodReply(QVariant(QStringList())));
  EXPECT_EQ(asked, (QStringList{QStringLiteral("full"), QStringLiteral("empty")}));
}

TEST(KeychainListing, BadArgumentsAndAStoreThatFailsGetTheirErrors) {
  int made = 0;
  ChannelPair keys(kKeychainKeysChannel);
  installKeychainKeysHandler(*keys.host, [&](const QString& service) -> std::unique_ptr<SecretStore> {
    ++made;
    if (service == QLatin1String("unmade")) throw SecretStoreError("keychain: no session bus");
    return std::make_unique<RefusingStore>();
  });
  const QVariant shapes[] = {QVariant(), QVariant(QStringLiteral("svc")), QVariant(QVariantMap{}),
                             QVariant(QVariantMap{{QStringLiteral("service"), 7}}),
                             QVariant(QVariantMap{{QStringLiteral("services"), QStringLiteral("svc")}})};
  for (const QVariant& shape : shapes) {
    SCOPED_TRACE(&shape - shapes);
    EXPECT_EQ(keys.call(QStringLiteral("listAccounts"), shape), badArgs());
  }
  EXPECT_EQ(made, 0);

  for (const char* service : {"locked", "unmade"}) {
    SCOPED_TRACE(service);
    const MethodReply reply =
        keys.call(QStringLiteral("listAccounts"), QVariantMap{{QStringLiteral("service"), QString::fromLatin1(service)}});
    const auto* error = std::get_if<MethodError>(&reply);
    ASSERT_NE(error, nullptr) << "a failure is never an empty list";
    EXPECT_EQ(error->code, QStringLiteral("Unexpected security result code"));
    ASSERT_TRUE(error->message.has_value());
    EXPECT_TRUE(error->message->startsWith(QStringLiteral("Code: -25291, Message: keychain: "))) << error->message->toStdString();
    EXPECT_EQ(error->details, QVariant(kKeychainNotAvailableStatus));
  }
}

}  // namespace
}  // namespace pv
