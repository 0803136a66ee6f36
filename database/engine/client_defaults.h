// The values the program computes for columns an insert leaves out: the
// current moment for edit stamps, a fresh uid for row identities. Computed at
// execution time, so tests inject fixed ones.
#pragma once

#include <QDateTime>
#include <QString>

namespace pv {

class ClientDefaults {
 public:
  virtual ~ClientDefaults();
  // The current moment, in local time (`nowTimestamp`).
  [[nodiscard]] virtual QDateTime now() const = 0;
  // The same moment as stored: whole Unix seconds, toward zero.
  [[nodiscard]] virtual qint64 nowStoredSeconds() const;
  // 32 lowercase hexadecimal characters from 16 random bytes (`newUid`).
  [[nodiscard]] virtual QString newUid() const = 0;
};

// The system clock and the platform's secure random source.
class SystemClientDefaults final : public ClientDefaults {
 public:
  [[nodiscard]] QDateTime now() const override;
  // Without a local date-time, whose offset the C library would look up.
  [[nodiscard]] qint64 nowStoredSeconds() const override;
  [[nodiscard]] QString newUid() const override;
};

}  // namespace pv
