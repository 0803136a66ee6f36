#include <gmock/gmock.h>

#include <QDate>
#include <QPromise>
#include <QThread>
#include <QVariantList>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

#include "app/platform/host_channels.h"
#include "app/platform/host_region_channel.h"
#include "app/platform/method_channel.h"
#include "core/tests/test_application.h"

namespace pv {
namespace {

using testsupport::spinUntil;

MethodReply settled(const QFuture<MethodReply>& future) {
  EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }));
  return future.isFinished() ? future.result() : MethodReply(MethodNotImplemented{});
}

MethodReply errorOf(const char* code) {
  return MethodError{QString::fromLatin1(code), std::nullopt, {}};
}

class Channel : public ::testing::Test {
 protected:
  Channel() { std::tie(host, application) = MethodChannel::makePair(QStringLiteral("pennyvane/test")); }
  std::unique_ptr<MethodChannel> host;
  std::unique_ptr<MethodChannel> application;
};

TEST_F(Channel, ACallRunsTheOtherEndsHandlerFromTheEventLoopInOrder) {
  QStringList heard;
  host->setMethodCallHandler([&](const QString& method, const QVariant& arguments) {
    heard << method;
    return replyValue(arguments);
  });
  QFuture<MethodReply> first = application->invokeMethod(QStringLiteral("first"), QStringLiteral("one"));
  QFuture<MethodReply> second = application->invokeMethod(QStringLiteral("second"), 2);
  EXPECT_TRUE(heard.isEmpty()) << "ran inside the call";
  EXPECT_FALSE(first.isFinished());
  EXPECT_EQ(settled(second), MethodReply(QVariant(2)));
  EXPECT_EQ(settled(first), MethodReply(QVariant(QStringLiteral("one"))));
  EXPECT_THAT(heard, ::testing::ElementsAre(QStringLiteral("first"), QStringLiteral("second")));
  EXPECT_EQ(host->name(), QStringLiteral("pennyvane/test"));
}

TEST_F(Channel, EachKindOfReplyReachesTheCaller) {
  struct Case {
    const char* what;
    MethodChannel::Handler handler;
    MethodReply expected;
  };
  const QVariantMap nested{{QStringLiteral("list"), QVariantList{true, 1.5, QStringLiteral("x"), QVariant()}},
                           {QStringLiteral("names"), QStringList{QStringLiteral("a")}}};
  const MethodError refused{QStringLiteral("refused"), QStringLiteral("Not now"), QVariant(-25291)};
  const Case cases[] = {
      {"a codec value", [&](const QString&, const QVariant&) { return replyValue(nested); }, QVariant(nested)},
      {"an error with message and details", [&](const QString&, const QVariant&) { return replyNow(refused); },
       refused},
      {"not implemented", [](const QString&, const QVariant&) { return replyNotImplemented(); },
       MethodNotImplemented{}},
      {"no handler", {}, MethodNotImplemented{}},
      {"a value outside the codec", [](const QString&, const QVariant&) { return replyValue(QDate(2026, 1, 2)); },
       errorOf(kBadValueCode)},
      {"a handler that throws",
       [](const QString&, const QVariant&) -> QFuture<MethodReply> { throw std::runtime_error("broken"); },
       errorOf(kHandlerFailedCode)},
      {"a reply that fails",
       [](const QString&, const QVariant&) {
         return QtFuture::makeExceptionalFuture<MethodReply>(std::make_exception_ptr(std::runtime_error("late")));
       },
       errorOf(kHandlerFailedCode)},
      {"a reply given up",
       [](const QString&, const QVariant&) {
         QPromise<MethodReply> dropped;
         dropped.start();
         QFuture<MethodReply> future = dropped.future();
         future.cancel();
         dropped.finish();
         return future;
       },
       errorOf(kHandlerFailedCode)},
      {"a reply from a worker thread",
       [](const QString&, const QVariant&) {
         return QtConcurrent::run([] {
           QThread::msleep(20);
           return MethodReply(QVariant(QStringLiteral("worked")));
         });
       },
       QVariant(QStringLiteral("worked"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host->setMethodCallHandler(c.handler);
    EXPECT_EQ(settled(application->invokeMethod(QStringLiteral("m"))), c.expected);
  }
}

TEST_F(Channel, ArgumentsOutsideTheCodecNeverReachTheHandler) {
  int calls = 0;
  host->setMethodCallHandler([&](const QString&, const QVariant&) {
    ++calls;
    return replyValue();
  });
  const QVariant outside[] = {QVariant(QDate(2026, 1, 2)), QVariant(QByteArray("raw")),
                              QVariant(QVariantList{1, QVariant(QDate(2026, 1, 2))}),
                              QVariant(QVariantMap{{QStringLiteral("k"), QVariant(QByteArray("v"))}})};
  for (const QVariant& value : outside) {
    SCOPED_TRACE(&value - outside);
    EXPECT_FALSE(isCodecValue(value));
    EXPECT_EQ(settled(application->invokeMethod(QStringLiteral("m"), value)), errorOf(kBadValueCode));
  }
  EXPECT_EQ(calls, 0);
}

TEST_F(Channel, ACallQueuedWhenTheOtherEndGoesIsNotImplemented) {
  host->setMethodCallHandler([](const QString&, const QVariant&) { return replyValue(true); });
  QFuture<MethodReply> queued = application->invokeMethod(QStringLiteral("m"));
  host.reset();
  EXPECT_EQ(settled(queued), MethodReply(MethodNotImplemented{}));
  EXPECT_EQ(settled(application->invokeMethod(QStringLiteral("m"))), MethodReply(MethodNotImplemented{}));
}

TEST_F(Channel, AHandlerMayReplaceItselfAndCallsComeFromAnyThread) {
  host->setMethodCallHandler([&](const QString&, const QVariant&) {
    host->setMethodCallHandler([](const QString&, const QVariant&) { return replyValue(2); });
    return replyValue(1);
  });
  QFuture<QFuture<MethodReply>> fromWorker =
      QtConcurrent::run([end = application.get()] { return end->invokeMethod(QStringLiteral("m")); });
  ASSERT_TRUE(spinUntil([&] { return fromWorker.isFinished(); }));
  EXPECT_EQ(settled(fromWorker.result()), MethodReply(QVariant(1)));
  EXPECT_EQ(settled(application->invokeMethod(QStringLiteral("m"))), MethodReply(QVariant(2)));
}

TEST(ChannelReplies, OnlyAValueIsTakenAsOne) {
  EXPECT_EQ(replyValueOf(QStringLiteral("c"), QStringLiteral("m"), QVariant(3)), QVariant(3));
  try {
    (void)replyValueOf(QStringLiteral("c"), QStringLiteral("m"), MethodNotImplemented{});
    FAIL();
  } catch (const MethodCallFailed& failed) {
    EXPECT_TRUE(failed.notImplemented());
    EXPECT_STREQ(failed.what(), "c m: not implemented");
  }
  try {
    (void)replyValueOf(QStringLiteral("c"), QStringLiteral("m"), errorOf(kBadArgsCode));
    FAIL();
  } catch (const MethodCallFailed& failed) {
    EXPECT_FALSE(failed.notImplemented());
    EXPECT_EQ(failed.code(), QString::fromLatin1(kBadArgsCode));
  }
}

TEST(HostChannelList, FindsTheApplicationsEndsByName) {
  auto [regionHost, region] = MethodChannel::makePair(QString::fromLatin1(kRegionChannel));
  auto [keysHost, keys] = MethodChannel::makePair(QString::fromLatin1(kKeychainKeysChannel));
  HostChannels channels;
  channels.add(*region);
  channels.add(*keys);
  EXPECT_EQ(channels.find(QString::fromLatin1(kRegionChannel)), region.get());
  EXPECT_EQ(channels.find(QString::fromLatin1(kKeychainKeysChannel)), keys.get());
  EXPECT_EQ(channels.find(QString::fromLatin1(kDictationChannel)), nullptr);
}

TEST(HostRegionChannel, ReadsTheHostsMapAndTellsAMissingHandlerFromAnError) {
  auto [host, application] = MethodChannel::makePair(QString::fromLatin1(kRegionChannel));
  const std::unique_ptr<RegionChannel> region = regionChannelOver(*application);
  auto current = [&] {
    QFuture<QVariantMap> future = region->currentLocale();
    EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }));
    return future;
  };
  EXPECT_THROW(current().waitForFinished(), RegionChannelMissing);
  host->setMethodCallHandler([](const QString&, const QVariant&) { return replyError(QStringLiteral("failed")); });
  EXPECT_THROW(current().waitForFinished(), RegionChannelPlatformError);
  const QVariantMap swiss{{QStringLiteral("language"), QStringLiteral("de")},
                          {QStringLiteral("region"), QStringLiteral("CH")}};
  host->setMethodCallHandler([&](const QString&, const QVariant&) { return replyValue(swiss); });
  EXPECT_EQ(current().result(), swiss);
}

}  // namespace
}  // namespace pv
