// The register clip: what the last copy in any register put on the system
// clipboard and which register rows it was. A copy in one account's register
// may be pasted in another's, but never into another document: the clip is
// dropped whenever the open database changes. UI thread only.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

#include "app/state/state_container.h"

namespace pv {

struct RegisterClip {
  QString text{};
  std::vector<qint64> ids{};  // in register order; negative for other accounts' split lines
  friend bool operator==(const RegisterClip&, const RegisterClip&) = default;
};

class RegisterClipboard final : public Controller<std::optional<RegisterClip>> {
 public:
  std::optional<RegisterClip> build(Ref& ref) override;
  void set(RegisterClip clip) { setState(std::move(clip)); }
};

extern const ControllerProvider<RegisterClipboard> registerClipboardProvider;

}  // namespace pv
