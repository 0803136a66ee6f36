// The user's telemetry consent as a document stores it (the setting
// "telemetry.consent"), the controller that reads it for the open document,
// and the process-wide copy that code outside the state container reads.
// Its futures finish on the application's thread, from its event loop.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "app/state/future_value.h"
#include "app/state/state_fwd.h"

namespace pv {

struct ProcessState;

inline constexpr const char* kTelemetryConsentSetting = "telemetry.consent";

enum class TelemetryPurpose { analytics, crash, aiHelp };
enum class ConsentDecision { unknown, granted, denied };

class ConsentState {
 public:
  // Every purpose denied, version 1: until a document's consent is read.
  ConsentState();
  ConsentState(std::map<TelemetryPurpose, ConsentDecision> decisions, qint64 version)
      : decisions_(std::move(decisions)), version_(version) {}

  // `unknown` for a purpose not in the record.
  [[nodiscard]] ConsentDecision of(TelemetryPurpose purpose) const;
  [[nodiscard]] bool isGranted(TelemetryPurpose purpose) const { return of(purpose) == ConsentDecision::granted; }
  [[nodiscard]] qint64 version() const noexcept { return version_; }

  // {"version": …, then each purpose by name: its decision's name}.
  [[nodiscard]] QString toJson() const;
  // Reads the stored form; a decision that names none reads as `unknown`.
  // None for text that is not a JSON object or whose "version" is there and
  // not a number.
  [[nodiscard]] static std::optional<ConsentState> fromJson(std::string_view text);

  friend bool operator==(const ConsentState&, const ConsentState&) = default;

 private:
  std::map<TelemetryPurpose, ConsentDecision> decisions_;
  qint64 version_ = 1;
};

[[nodiscard]] bool crashlyticsCollectionEnabledFor(const ConsentState& consent);

// All denied when it builds (another document: also the process-wide copy
// and crash collection), then the open document's stored consent once read.
// A missing, unreadable or malformed setting leaves all denied.
class ConsentController final : public LoadOnceController<ConsentState, std::optional<QString>> {
 public:
  ConsentState build(Ref& ref) override;

 private:
  void loaded(const std::optional<QString>& stored) override;

  std::shared_ptr<ProcessState> process_;
};

// Sets the process-wide consent from the open document's setting; every
// failure is swallowed and leaves it as it was.
QFuture<void> loadLoftdeskTelemetryConsent(StateContainer& container);

}  // namespace pv
