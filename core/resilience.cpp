#include "core/resilience.h"

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <typeinfo>

#include "core/clock.h"
#include "core/outside_errors.h"

namespace pv {

QString errorText(const std::exception_ptr& error) {
  if (!error) return QStringLiteral("no error");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    return QString::fromUtf8(failure.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}
namespace {

struct KindInfo {
  FaultKind kind;
  std::string_view name;
  bool transient;
  const char16_t* message;
};

constexpr std::array<KindInfo, 10> kKinds{{
    {FaultKind::offline, "offline", true,
     u"You're offline. Your changes are saved here and will sync when you reconnect."},
    {FaultKind::timeout, "timeout", true, u"That took too long. Check your connection and try again."},
    {FaultKind::server, "server", true, u"The service had a problem. Please try again in a moment."},
    {FaultKind::rateLimited, "rateLimited", true,
     u"You're going a bit fast — please wait a moment and retry."},
    {FaultKind::unauthorized, "unauthorized", false, u"Your session has expired. Please sign in again."},
    {FaultKind::invalid, "invalid", false,
     u"That didn't look right. Please check the details and try again."},
    {FaultKind::conflict, "conflict", false,
     u"This was changed elsewhere. Review the latest version and retry."},
    {FaultKind::permissionDenied, "permissionDenied", false,
     u"The app couldn't access that location. Check permissions and try again."},
    {FaultKind::diskFull, "diskFull", false, u"The disk is full. Free some space on it, then try again."},
    {FaultKind::unknown, "unknown", false, u"Something went wrong. Please try again."},
}};

const KindInfo& info(FaultKind kind) noexcept {
  const auto index = static_cast<std::size_t>(kind);
  return index < kKinds.size() ? kKinds[index] : kKinds.back();
}

std::string faultText(FaultKind kind, const QString& message) {
  return "Fault(" + std::string(faultKindName(kind)) + "): " + message.toStdString();
}

std::string demangled(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string result = status == 0 && name ? name : type.name();
  std::free(name);  // NOLINT: allocated by the demangler
  return result;
}

bool nameHasAny(const std::string& name, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(),
                     [&](std::string_view part) { return name.find(part) != std::string::npos; });
}

std::optional<FaultKind> kindOfStatus(int status) {
  if (status >= 200 && status <= 399) return std::nullopt;
  if (status == 401 || status == 403) return FaultKind::unauthorized;
  if (status == 409) return FaultKind::conflict;
  if (status == 429) return FaultKind::rateLimited;
  if (status >= 500) return FaultKind::server;
  if (status >= 400) return FaultKind::invalid;
  return FaultKind::unknown;
}

// `error` is null for a thrown value that is not a std::exception; `typeName`
// is the name of the thrown type.
Fault classify(const std::exception* error, const std::string& typeName, std::optional<int> statusCode) {
  if (const auto* fault = dynamic_cast<const Fault*>(error)) return *fault;
  if (statusCode) {
    if (const auto kind = kindOfStatus(*statusCode)) return Fault(*kind);
  }
  if (const auto* http = dynamic_cast<const HttpStatusException*>(error)) {
    if (const auto kind = kindOfStatus(http->statusCode())) return Fault(*kind);
  }
  if (dynamic_cast<const TimeoutException*>(error) || nameHasAny(typeName, {"TimeoutException"})) {
    return Fault(FaultKind::timeout);
  }
  if (dynamic_cast<const SocketException*>(error) || dynamic_cast<const HandshakeException*>(error) ||
      dynamic_cast<const ConnectionException*>(error) || dynamic_cast<const ClientException*>(error) ||
      nameHasAny(typeName,
                 {"SocketException", "HandshakeException", "ConnectionException", "ClientException"})) {
    return Fault(FaultKind::offline);
  }
  if (dynamic_cast<const DiskFullFailure*>(error) != nullptr) return Fault(FaultKind::diskFull);
  if (const auto* system = dynamic_cast<const std::system_error*>(error);
      system != nullptr && system->code() == std::errc::no_space_on_device) {
    return Fault(FaultKind::diskFull);
  }
  // The standard library's own file-system failure is a file access failure too.
  if (dynamic_cast<const FileSystemException*>(error) ||
      dynamic_cast<const std::filesystem::filesystem_error*>(error) ||
      nameHasAny(typeName, {"FileSystemException", "PathAccessException"})) {
    return Fault(FaultKind::permissionDenied);
  }
  return Fault(FaultKind::unknown);
}

}  // namespace

QString errorTypeName(const std::exception& error) {
  const QString name = QString::fromStdString(demangled(typeid(error)));
  // A template's arguments may name namespaces of their own: keep it whole.
  return name.contains(u'<') ? name : name.section(QStringLiteral("::"), -1);
}

QString errorTypeName(const std::exception_ptr& error) {
  if (!error) return QStringLiteral("unknown");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    return errorTypeName(failure);
  } catch (...) {
    return QStringLiteral("unknown");
  }
}

bool isTransient(FaultKind kind) noexcept { return info(kind).transient; }

QString faultMessage(FaultKind kind) { return QString::fromUtf16(info(kind).message); }

std::string_view faultKindName(FaultKind kind) noexcept { return info(kind).name; }

QString toString(FaultKind kind) {
  return QStringLiteral("FaultKind.") + QString::fromLatin1(faultKindName(kind));
}

Fault::Fault(FaultKind kind) : Fault(kind, faultMessage(kind)) {}

Fault::Fault(FaultKind kind, QString message)
    : Error(faultText(kind, message)), kind_(kind), message_(std::move(message)) {}

Fault classifyFault(const std::exception& error, std::optional<int> statusCode) {
  return classify(&error, demangled(typeid(error)), statusCode);
}

Fault classifyFault(const std::exception_ptr& error, std::optional<int> statusCode) {
  if (!error) return classify(nullptr, {}, statusCode);
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return classifyFault(e, statusCode);
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    return classify(nullptr, type ? demangled(*type) : std::string(), statusCode);
  }
}

std::chrono::milliseconds RetryPolicy::delayFor(int attempt, Clock& clock) const {
  using std::chrono::milliseconds;
  if (attempt < 1) return milliseconds(0);
  const int exponent = std::min(attempt - 1, 30);
  std::int64_t delay = 0;
  if (__builtin_mul_overflow(baseDelay_.count(), std::int64_t{1} << exponent, &delay) ||
      delay > maxDelay_.count()) {
    delay = maxDelay_.count();
  }
  double r = clock.nextUniform();
  r = r >= 0.0 ? std::min(r, 1.0) : 0.0;  // also maps NaN to 0
  const double jitter = std::clamp(jitter_, 0.0, 1.0);
  const double factor = (1.0 - jitter) + jitter * r;
  const double scaled = static_cast<double>(delay) * factor;
  // factor <= 1; the test also keeps huge delays exact and in range.
  if (scaled >= static_cast<double>(delay)) return milliseconds(delay);
  return milliseconds(std::llround(scaled));
}

namespace retry_detail {
namespace {

// One retry in flight; kept alive by the attempt's continuation or the wait
// timer's callback, whichever is pending.
class RetryRun : public std::enable_shared_from_this<RetryRun> {
 public:
  RetryRun(Clock& clock, RetryPolicy policy, Attempt attempt, Done done, std::function<bool()> isCanceled)
      : clock_(clock),
        policy_(policy),
        attempt_(std::move(attempt)),
        done_(std::move(done)),
        isCanceled_(std::move(isCanceled)) {}

  void next() {
    wait_.reset();
    if (isCanceled_()) {
      finish(nullptr, true);
      return;
    }
    ++attempts_;
    auto once = std::make_shared<std::atomic<bool>>(false);
    Settle settle = [self = shared_from_this(), once](std::exception_ptr error, bool canceled) {
      if (!once->exchange(true)) self->settled(std::move(error), canceled);
    };
    try {
      attempt_(settle);
    } catch (...) {
      settle(std::current_exception(), false);  // the operation threw instead of failing its future
    }
  }

 private:
  void settled(std::exception_ptr error, bool canceled) {
    if (canceled || !error) {
      finish(nullptr, canceled);
      return;
    }
    const Fault fault = classifyFault(error);
    if (!fault.isTransient() || attempts_ >= policy_.maxAttempts()) {
      // A Fault of a derived type is thrown as it is, not sliced to a Fault.
      const bool isFault = [&] {
        try {
          std::rethrow_exception(error);
        } catch (const Fault&) {
          return true;
        } catch (...) {
          return false;
        }
      }();
      finish(isFault ? error : std::make_exception_ptr(fault), false);
      return;
    }
    const auto delay = policy_.delayFor(attempts_, clock_);
    wait_ = clock_.startTimer(delay, [self = shared_from_this()] { self->next(); });
  }

  void finish(std::exception_ptr fault, bool canceled) {
    Done done = std::move(done_);
    attempt_ = nullptr;  // drops what the operation holds
    if (done) done(std::move(fault), canceled);
  }

  Clock& clock_;
  const RetryPolicy policy_;
  Attempt attempt_;
  Done done_;
  std::function<bool()> isCanceled_;
  int attempts_ = 0;
  std::unique_ptr<Timer> wait_;
};

}  // namespace

void run(Clock& clock, const RetryPolicy& policy, Attempt attempt, Done done,
         std::function<bool()> isCanceled) {
  std::make_shared<RetryRun>(clock, policy, std::move(attempt), std::move(done), std::move(isCanceled))
      ->next();
}

}  // namespace retry_detail
}  // namespace pv
