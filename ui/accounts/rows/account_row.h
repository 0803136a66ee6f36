// One account's row on the accounts page: name and bank, the masked number,
// the balance with the figures that explain it, and the actions on the
// account. It lays itself out wide or stacked by the width it is given, so
// that amounts are never cut. UI thread only.
#pragma once

#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/state/state_fwd.h"
#include "ledger/accounts/accounts_ledger.h"

class QFont;

namespace pv {

class AppDatabase;

// "••••" and the last four characters when longer than four; "••••" alone
// otherwise.
[[nodiscard]] QString maskAccountNumber(const QString& number);
// The account's login address, else its bank's website, trimmed; none when
// both are blank.
[[nodiscard]] std::optional<QString> resolveLoginUrl(const Account& account, const Bank* bank);

enum class AccountRowLayout { wide, stacked };

struct AccountRowMeasure {
  int figureLines = 1;
  bool imported = false;      // the imported count is above 0
  bool hasAvailable = false;  // an available line is shown
  double widestFigure = 0;    // natural width of the widest figure line
  int buttons = 3;            // the menu included
  double textScale = 1;
  double density = 0;
};
[[nodiscard]] AccountRowLayout chooseAccountRowLayout(const AccountRowMeasure& measure, double width);
// The stacked figure column's widest allowed width for a title `titleWidth`
// wide, with `iconButtons` buttons (the menu not counted).
[[nodiscard]] double stackedFigureWidth(double titleWidth, int iconButtons, qint64 importedCount,
                                        const QFont& nameFont);

struct AccountRowInputs {
  Account account{};
  std::shared_ptr<const AccountsLedger> ledger{};
  bool selected = false;
  bool showAvailable = false;
  std::function<void(const Account&)> moveToGroup{};  // given while grouped by group
  bool numberRevealed = false;  // the full number rather than the masked one
  std::function<void(bool revealed)> onNumberRevealed{};  // told of each switch
};

class AccountRow final : public QWidget {
 public:
  static constexpr double kClosedOpacity = 0.55;

  // `container` outlives the row.
  AccountRow(StateContainer& container, AccountRowInputs inputs, QWidget* parent = nullptr);
  ~AccountRow() override;

  [[nodiscard]] AccountRowLayout layoutShown() const noexcept { return layout_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  struct Figure {
    QString amount;
    QString text;
    bool title = false;
    bool negative = false;
    QString name;
  };

  void build(double width);
  [[nodiscard]] AccountRowMeasure measure() const;
  [[nodiscard]] QFont titleFont() const;
  [[nodiscard]] QFont smallFont() const;
  [[nodiscard]] double textScale() const;
  QWidget* figureLabel(QWidget* parent, const Figure& figure, std::optional<double> maxWidth);
  QWidget* nameBlock(QWidget* parent);
  void addButtons(QWidget* parent, class QHBoxLayout* line, int slot);
  void openEdit();
  void openLoginPage();
  void deleteWithUndo();
  void acceptImported();
  void toggleClosed();

  StateContainer& container_;
  AccountRowInputs inputs_;
  qint64 imported_ = 0;
  const Bank* bank_ = nullptr;
  std::optional<QString> loginUrl_;
  std::vector<Figure> figures_;
  AccountRowLayout layout_ = AccountRowLayout::wide;
  double builtWidth_ = -1;
  bool revealed_ = false;
  bool pressed_ = false;
  QWidget* content_ = nullptr;
};

}  // namespace pv
