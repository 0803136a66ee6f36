// One status snapshot of the host's updater, as it arrives on the channel.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace pv {

struct SparkleStatus {
  QString state = QStringLiteral("notStarted");
  std::optional<QString> readyVersion{};
  std::optional<QDateTime> lastCheckedAt{};
  std::optional<QDateTime> newestSignedAppcastAt{};
  bool feedVerificationFailing = false;
  bool installFailed = false;
  std::optional<QString> message{};

  // Throws Error when a text or bool entry holds another kind of value; the
  // two times count only when they are integers (milliseconds since the
  // epoch).
  [[nodiscard]] static SparkleStatus fromMap(const QVariantMap& map);

  // The host will not run its updater.
  [[nodiscard]] bool refused() const;
  [[nodiscard]] bool ready() const { return state == QLatin1String("ready"); }
  [[nodiscard]] bool busy() const;

  friend bool operator==(const SparkleStatus&, const SparkleStatus&) = default;
};

}  // namespace pv
