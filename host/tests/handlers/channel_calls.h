// Calls on a host channel's application end, waited for on the event loop.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "app/platform/method_channel.h"
#include "core/tests/test_application.h"

namespace pv::testsupport {

struct ChannelPair {
  explicit ChannelPair(const char* name) {
    std::tie(host, application) = MethodChannel::makePair(QString::fromLatin1(name));
  }
  MethodReply call(const QString& method, const QVariant& arguments = {}) const {
    QFuture<MethodReply> reply = application->invokeMethod(method, arguments);
    // The keychain's search runs on a thread of its own; give it time.
    EXPECT_TRUE(spinUntil([&] { return reply.isFinished(); }, 30'000)) << method.toStdString();
    return reply.isFinished() ? reply.result() : MethodReply(MethodNotImplemented{});
  }

  std::unique_ptr<MethodChannel> host;
  std::unique_ptr<MethodChannel> application;
};

inline MethodReply badArgs() {
  return MethodError{QString::fromLatin1(kBadArgsCode), std::nullopt, {}};
}

}  // namespace pv::testsupport
