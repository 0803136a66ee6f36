// Tests' side of the signed update feed: a release key made for the test, a
// feed text with its items, and a loopback server (cpp-httplib on 127.0.0.1)
// that serves fixed bodies by path. Header-only; the test binary links
// cpp-httplib, Threads and libsodium.
#pragma once

#include <httplib.h>
#include <sodium.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "update/feed/signed_feed_update_framework.h"

namespace pv::testing {

struct ReleaseKey {
  ReleaseKey() {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(publicKey, secretKey);
  }
  [[nodiscard]] QString publicBase64() const {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey).toBase64());
  }
  [[nodiscard]] QByteArray sign(const QByteArray& message) const {
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()), secretKey);
    return QByteArray(reinterpret_cast<const char*>(signature), sizeof signature).toBase64();
  }

  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
};

// One item of a feed; `signature` empty signs nothing (the caller gives it).
inline QByteArray feedItem(const QString& version, const QString& url, qint64 length, const QByteArray& signature,
                           const QString& date = QStringLiteral("Tue, 01 Dec 2026 10:00:00 +0000")) {
  return QStringLiteral(
             "<item><title>Pennyvane Loftdesk %1</title><pubDate>%2</pubDate><pv:version>%1</pv:version>"
             "<pv:shortVersionString>%1 (test)</pv:shortVersionString>"
             "<enclosure url=\"%3\" length=\"%4\" type=\"application/vnd.debian.binary-package\" "
             "pv:edSignature=\"%5\"/></item>")
      .arg(version, date, url)
      .arg(length)
      .arg(QString::fromLatin1(signature))
      .toUtf8();
}

inline QByteArray feedOf(const QByteArray& items) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" xmlns:pv=\"urn:pennyvane:update\">"
         "<channel><title>Pennyvane Loftdesk</title>" +
         items + "</channel></rss>\n";
}

// Serves `bodies` by path with status 200, anything else with 404.
class FeedServer {
 public:
  FeedServer() {
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      std::unique_lock lock(mutex_);
      if (held_.count(request.path) != 0) released_.wait(lock, [this] { return stopping_; });
      const auto found = bodies_.find(request.path);
      if (found == bodies_.end()) {
        response.status = 404;
        return;
      }
      response.status = 200;
      response.set_content(found->second, "application/octet-stream");
    });
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  FeedServer(const FeedServer&) = delete;
  FeedServer& operator=(const FeedServer&) = delete;
  ~FeedServer() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    released_.notify_all();
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  void serve(const std::string& path, const QByteArray& body) {
    const std::lock_guard lock(mutex_);
    bodies_[path] = body.toStdString();
  }
  // Answers `path` only once the server stops: slower than any time limit.
  void hold(const std::string& path) {
    const std::lock_guard lock(mutex_);
    held_.insert(path);
  }
  [[nodiscard]] QString url(const char* path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QString::fromLatin1(path));
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::map<std::string, std::string> bodies_;
  std::set<std::string> held_;
  std::condition_variable released_;
  bool stopping_ = false;
};

// The framework that also fetches over plain http from 127.0.0.1, as only
// tests may.
class LoopbackFeedFramework : public SignedFeedUpdateFramework {
 public:
  using SignedFeedUpdateFramework::SignedFeedUpdateFramework;

 protected:
  [[nodiscard]] bool acceptsAddress(const QUrl& url) const override {
    return SignedFeedUpdateFramework::acceptsAddress(url) ||
           (url.isValid() && url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1"));
  }
};

}  // namespace pv::testing
