// The card a statement import ends on: what it added, what it skipped as
// duplicates, the stored rows it marked imported, and its warnings. UI
// thread only.
#pragma once

#include <QWidget>

namespace pv {

struct BankFeedImportReport;

class ReportCard final : public QWidget {
 public:
  explicit ReportCard(const BankFeedImportReport& report, QWidget* parent = nullptr);
};

}  // namespace pv
