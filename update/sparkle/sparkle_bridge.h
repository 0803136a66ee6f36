// The application's end of "pennyvane/sparkle": configures the host's
// updater, asks it to check or to install, and passes on the statuses it
// pushes. UI thread; the channel must outlive the bridge.
#pragma once

#include <QFuture>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>

#include "app/state/state_container.h"
#include "update/sparkle/sparkle_status.h"

namespace pv {

class MethodChannel;

inline constexpr const char* kSparkleChannel = "pennyvane/sparkle";

class SparkleBridge {
 public:
  using Listener = std::function<void(const SparkleStatus&)>;

  // Ends a listen() when dropped; safe to drop after the bridge.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription();
    void cancel();

   private:
    friend class SparkleBridge;
    struct Listeners;
    Subscription(std::weak_ptr<Listeners> listeners, int id) : listeners_(std::move(listeners)), id_(id) {}
    std::weak_ptr<Listeners> listeners_;
    int id_ = 0;
  };

  // Installs its handler of the host's calls at once.
  explicit SparkleBridge(MethodChannel& channel);
  // Removes the handler; listeners hear nothing more.
  ~SparkleBridge();
  SparkleBridge(const SparkleBridge&) = delete;
  SparkleBridge& operator=(const SparkleBridge&) = delete;

  // Each fails with MethodCallFailed for a reply other than a value and
  // with Error for a status map of the wrong shape; a reply of none is the
  // "notStarted" status.
  [[nodiscard]] QFuture<SparkleStatus> configure(const QString& feedUrl, const QString& expectedPublicEdKey);
  [[nodiscard]] QFuture<SparkleStatus> checkNow();
  // False when the reply is none.
  [[nodiscard]] QFuture<bool> restartToUpdate();

  // Every status the host pushes with "statusChanged", from now on.
  [[nodiscard]] Subscription listen(Listener listener);

 private:
  QFuture<SparkleStatus> call(const QString& method, const QVariant& arguments);

  MethodChannel& channel_;
  std::shared_ptr<Subscription::Listeners> listeners_;
};

// The bridge over the host's "pennyvane/sparkle"; null when the host has no
// such channel. Made on first use, it goes with the graph.
extern const ComputedProvider<std::shared_ptr<SparkleBridge>> sparkleBridgeProvider;

}  // namespace pv
