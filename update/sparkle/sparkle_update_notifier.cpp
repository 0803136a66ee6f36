#include "update/sparkle/sparkle_update_notifier.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <chrono>

#include "app/state/state_container.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/future_watch.h"
#include "update/sparkle/update_feed_selection.h"

namespace pv {
namespace {

#ifdef NDEBUG
Q_LOGGING_CATEGORY(lcSparkle, "pv.update.sparkle", QtWarningMsg)
#else
Q_LOGGING_CATEGORY(lcSparkle, "pv.update.sparkle")
#endif

constexpr std::chrono::milliseconds kCheckDelay{10'000};
constexpr qint64 kStaleAfterSeconds = 45LL * 24 * 60 * 60;

QString reasonOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
    return QStringLiteral("an unknown failure");
  }
}

// Why a finished call gave no value; none when it gave one.
template <class T>
std::optional<QString> failureReason(const QFuture<T>& reply) {
  if (holdsValue(reply)) return std::nullopt;
  const std::exception_ptr failure = failureOf(reply);
  return failure ? reasonOf(failure) : QStringLiteral("the call was cancelled");
}

}  // namespace

SparkleUpdateEngineStatusNotifier::SparkleUpdateEngineStatusNotifier() : anchor_(std::make_unique<QObject>()) {}

SparkleUpdateEngineStatusNotifier::~SparkleUpdateEngineStatusNotifier() = default;

UpdateEngineStatus SparkleUpdateEngineStatusNotifier::build(Ref& ref) {
  clock_ = ref.read(updateClockProvider);
  ref.onDispose([this] {
    subscription_.cancel();
    checkTimer_.reset();
  });
  return {};
}

std::shared_ptr<SparkleBridge> SparkleUpdateEngineStatusNotifier::bridge() const {
  std::shared_ptr<SparkleBridge> bridge = container().read(sparkleBridgeProvider);
  if (!bridge) throw Error("the host has no update channel");
  return bridge;
}

void SparkleUpdateEngineStatusNotifier::start() {
  if (!container().read(autoUpdateEnabledProvider) || started_) return;
  started_ = true;
  configureThenCheck();
}

void SparkleUpdateEngineStatusNotifier::configureThenCheck() {
  const QString version = QCoreApplication::applicationVersion();
  if (version.isEmpty()) {
    qCInfo(lcSparkle).noquote() << "Q1278 sparkle: the running version could not be read: no version is set";
  } else {
    // The program's version is its build number too.
    qCInfo(lcSparkle).noquote() << QStringLiteral("Q1278 sparkle: running version=%1 build=%1").arg(version);
  }
  QFuture<SparkleStatus> configured;
  try {
    const std::shared_ptr<SparkleBridge> client = bridge();
    subscription_ = client->listen([this](const SparkleStatus& status) { apply(status); });
    const UpdateBuildSettings settings = container().read(updateBuildSettingsProvider);
    configured = client->configure(sparkleFeedUrl(settings), settings.expectedKey);
  } catch (const std::exception& error) {
    qCInfo(lcSparkle).noquote() << "Q1278 sparkle: the bridge did not answer: " + QString::fromUtf8(error.what());
    return;
  }
  whenFinished(anchor_.get(), configured, [this](const QFuture<SparkleStatus>& reply) {
    if (const std::optional<QString> failure = failureReason(reply)) {
      qCInfo(lcSparkle).noquote() << "Q1278 sparkle: the bridge did not answer: " + *failure;
      return;
    }
    const SparkleStatus status = reply.result();
    apply(status);
    if (status.refused()) return;
    checkTimer_ = clock_->startTimer(kCheckDelay, [this] { checkAfterConfigure(); });
  });
}

void SparkleUpdateEngineStatusNotifier::checkAfterConfigure() {
  QFuture<SparkleStatus> checked;
  try {
    checked = bridge()->checkNow();
  } catch (const std::exception& error) {
    qCInfo(lcSparkle).noquote() << "Q1278 sparkle: the bridge did not answer: " + QString::fromUtf8(error.what());
    return;
  }
  // Not applied: the statuses pushed while checking carry the change.
  whenFinished(anchor_.get(), checked, [](const QFuture<SparkleStatus>& reply) {
    if (const std::optional<QString> failure = failureReason(reply)) {
      qCInfo(lcSparkle).noquote() << "Q1278 sparkle: the bridge did not answer: " + *failure;
    }
  });
}

QFuture<std::optional<UpdateEngineResult>> SparkleUpdateEngineStatusNotifier::runOneCycle() {
  if (!container().read(autoUpdateEnabledProvider)) {
    return QtFuture::makeReadyFuture(std::optional<UpdateEngineResult>());
  }
  setState(copy(true));
  auto done = std::make_shared<QPromise<std::optional<UpdateEngineResult>>>();
  done->start();
  const auto couldNotStart = [this, done](const QString& reason) {
    qCInfo(lcSparkle).noquote() << "Q1278 sparkle: a check could not be started: " + reason;
    setState(copy(false));
    done->addResult(std::nullopt);
    done->finish();
  };
  QFuture<SparkleStatus> checked;
  try {
    checked = bridge()->checkNow();
  } catch (const std::exception& error) {
    couldNotStart(QString::fromUtf8(error.what()));
    return done->future();
  }
  whenFinished(anchor_.get(), checked, [this, done, couldNotStart](const QFuture<SparkleStatus>& reply) {
    if (const std::optional<QString> failure = failureReason(reply)) {
      couldNotStart(*failure);
      return;
    }
    apply(reply.result());
    done->addResult(std::nullopt);
    done->finish();
  });
  return done->future();
}

QFuture<void> SparkleUpdateEngineStatusNotifier::restartToUpdate() {
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<bool> answered;
  try {
    answered = bridge()->restartToUpdate();
  } catch (const std::exception& error) {
    qCInfo(lcSparkle).noquote() << "Q1278 sparkle: the bridge did not answer: " + QString::fromUtf8(error.what());
    done->finish();
    return done->future();
  }
  // The answer is not used; a failure only logs.
  whenFinished(anchor_.get(), answered, [done](const QFuture<bool>& reply) {
    if (const std::optional<QString> failure = failureReason(reply)) {
      qCInfo(lcSparkle).noquote() << "Q1278 sparkle: the bridge did not answer: " + *failure;
    }
    done->finish();
  });
  return done->future();
}

void SparkleUpdateEngineStatusNotifier::apply(const SparkleStatus& s) {
  QString line = QStringLiteral("Q1278 sparkle: state=") + s.state;
  if (s.readyVersion) line += QStringLiteral(" ready=") + *s.readyVersion;
  if (s.message) line += QStringLiteral(" message=") + *s.message;
  qCInfo(lcSparkle).noquote() << line;

  // Exactly 45 days is not stale yet.
  const bool stale = s.newestSignedAppcastAt.has_value() &&
                     s.newestSignedAppcastAt->msecsTo(clock_->now()) > kStaleAfterSeconds * 1000;
  UpdateEngineStatus next;
  if (s.ready() && s.readyVersion && !s.readyVersion->isEmpty()) next.readyToInstallVersion = s.readyVersion;
  next.lastCheckedAt = s.lastCheckedAt ? s.lastCheckedAt : state().lastCheckedAt;
  next.checking = s.busy();
  next.signatureFailureDiagnosticTripped = s.refused() || s.feedVerificationFailing;
  next.staleDiagnosticTripped = stale;
  next.installFailureDiagnosticTripped = s.installFailed;
  setState(std::move(next));
}

UpdateEngineStatus SparkleUpdateEngineStatusNotifier::copy(bool checking) const {
  UpdateEngineStatus next = state();
  next.checking = checking;
  next.phase = std::nullopt;
  return next;
}

Override sparkleUpdateEngineStatusOverride() {
  return Override::of(updateEngineStatusProvider,
                      ControllerProvider<UpdateEngineStatusNotifier>(
                          QStringLiteral("updateEngineStatusProvider"),
                          [] { return std::make_unique<SparkleUpdateEngineStatusNotifier>(); }));
}

}  // namespace pv
