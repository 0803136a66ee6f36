// The refusal to open a document that another holder has locked. Carries the
// path and what is known of the holder; message() is the sentence shown.
#pragma once

#include <QString>

#include <optional>

#include "core/error.h"

namespace pv {

class DocumentLockedException : public Error {
 public:
  // `heldByHost`: the host name a holder on another computer recorded.
  // `livenessUnknown`: the holder is on this computer, but whether it still
  // runs could not be checked.
  DocumentLockedException(QString path, std::optional<QString> heldByHost, bool livenessUnknown);

  [[nodiscard]] const QString& path() const noexcept { return path_; }
  [[nodiscard]] const std::optional<QString>& heldByHost() const noexcept { return heldByHost_; }
  [[nodiscard]] bool livenessUnknown() const noexcept { return livenessUnknown_; }

  // "DocumentLockedException(<path>, heldByHost: <host or null>,
  // livenessUnknown: <true or false>)"; what() gives the same.
  [[nodiscard]] QString toString() const;
  [[nodiscard]] virtual QString message() const;

 protected:
  DocumentLockedException(const std::string& textForm, QString path);

 private:
  QString path_;
  std::optional<QString> heldByHost_;
  bool livenessUnknown_;
};

// A file about to be replaced (by a new document, a copy or an archive) that
// cannot be read, so its lock cannot be judged: nobody can vouch that no
// other program holds it. Caught with the other lock refusals; its own
// sentence says what is known. "DocumentLockUnreadableException(<path>)".
class DocumentLockUnreadableException final : public DocumentLockedException {
 public:
  explicit DocumentLockUnreadableException(QString path);

  [[nodiscard]] QString message() const override;
};

}  // namespace pv
