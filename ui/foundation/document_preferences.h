// Preferences that belong to the open document and travel with it. Each
// reads its setting when it builds and builds again for another document;
// a setter changes the state before it writes.
#pragma once

#include <QFutureWatcher>

#include <memory>

#include "ui/foundation/state_container.h"

namespace pv {

inline constexpr const char* kActivePortfolioSetting = "active.portfolio";

// The active portfolio's id: 1 until the document's stored choice is read;
// the stored id is not checked against the portfolios.
class ActivePortfolio final : public Controller<qint64> {
 public:
  qint64 build(Ref& ref) override;
  // Writes the setting without awaiting it; a failed write goes unreported.
  void set(qint64 portfolioId);

 protected:
  void stopped() override { reading_.reset(); }

 private:
  std::unique_ptr<QFutureWatcher<std::optional<QString>>> reading_;
};

}  // namespace pv
