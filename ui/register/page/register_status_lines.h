// The lines under the register's grid: the filter's result line and the
// summary bar with the account's balance. Amounts come formatted, empty
// while the money style is pending. UI thread only.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

namespace pv {

struct AppTheme;
class AppLocalizations;

// "Showing {shown} of {total}   ·   Σ {sum}", in small text on the
// secondary container colour.
class RegisterResultLine final : public QLabel {
 public:
  explicit RegisterResultLine(QWidget* parent = nullptr);
  void setTheme(const AppTheme& theme);
  void showResult(const AppLocalizations& catalogue, int shown, int total, const QString& sum);
};

// The line in the divider colour, then on the left, while a filter is
// active, the notice that the figures are the whole account's, and on the
// right "Balance " or "Reconciled total " with the amount in bold, in the
// negative colour below zero; the label's tooltip holds the totals by
// state.
class RegisterSummaryBar final : public QWidget {
 public:
  struct Figures {
    bool hideReconciled = false;
    bool filtered = false;     // the register query is not empty
    bool negative = false;     // the amount shown is below zero
    QString amount{};          // the balance, or the reconciled total while hidden
    QString tooltip{};
  };

  explicit RegisterSummaryBar(QWidget* parent = nullptr);
  void setTheme(const AppTheme& theme);
  void showFigures(const Figures& figures);

 private:
  QWidget* notice_ = nullptr;
  QLabel* noticeIcon_ = nullptr;
  QLabel* noticeText_ = nullptr;
  QLabel* label_ = nullptr;
  QLabel* amount_ = nullptr;
  QColor negative_;
  QColor text_;
  bool negativeShown_ = false;
};

}  // namespace pv
