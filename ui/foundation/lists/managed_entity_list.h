// The body of a list page of named entities (the payee page): a header with
// the count, the page's own controls and an add button, one row per entity
// with selection, rename, delete and portfolio scope, and an empty state.
// It keeps no state: the page gives every part again when something
// changes. UI thread only; the futures of its actions are not waited for.
#pragma once

#include <QFuture>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <vector>

class QBoxLayout;
class QVBoxLayout;

namespace pv {

struct ManagedEntity {
  qint64 id = 0;
  QString name;
  std::optional<qint64> portfolioId{};  // none: available in all portfolios
  bool inactive = false;
};

struct ManagedEntityListParts {
  QString addLabel;        // "Add payee"; also the add dialog's title
  QString emptyTitle;      // "No payees yet"
  QString deleteTooltip;   // "Delete payee"
  QString renameTitle;     // "Rename payee"
  std::function<QString(int)> countText;  // "3 payees"
  QIcon icon{};
  QString nameHelper{};    // "A store, person, or company"
  std::vector<ManagedEntity> entities{};
  bool showPortfolios = false;
  std::optional<qint64> activePortfolioId{};
  QString activePortfolioName{};
  std::function<QFuture<void>(const QString& name)> onAdd{};
  std::function<QFuture<void>(qint64 id, const QString& name)> onRename{};
  std::function<QFuture<void>(qint64 id, std::optional<qint64> portfolioId)> onSetPortfolio{};
  std::function<std::optional<QString>(const ManagedEntity&)> subtitleOf{};
  std::function<QWidget*(const ManagedEntity&)> trailingOf{};  // made anew for each row
  std::function<void(const ManagedEntity&)> onDelete{};
  std::function<QWidget*()> header{};  // the page's own header controls, made anew
  std::set<qint64> selectedIds{};
  std::function<void(qint64)> onToggleSelected{};
};

class ManagedEntityList final : public QWidget {
 public:
  static constexpr int kOneRowHeaderWidth = 480;  // narrower headers wrap

  explicit ManagedEntityList(ManagedEntityListParts parts, QWidget* parent = nullptr);
  // Draws the list again from new parts.
  void setParts(ManagedEntityListParts parts);

  // The name dialog over the list for renaming `entity`, then the rename
  // when the trimmed answer is new and not empty.
  void rename(const ManagedEntity& entity);
  // The name dialog for a new entity, then the add when the trimmed answer
  // is not empty.
  void add();

  // The subtitle of a row: its portfolio scope when shown, then the page's
  // own text, joined by "  ·  "; none when there are no parts.
  [[nodiscard]] std::optional<QString> subtitleFor(const ManagedEntity& entity) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  QWidget* row(const ManagedEntity& entity);
  void placeHeader();

  ManagedEntityListParts parts_;
  QVBoxLayout* layout_;
  QWidget* headerBox_ = nullptr;
  QBoxLayout* headerLayout_ = nullptr;
  QWidget* body_ = nullptr;
};

// The name dialog: one field labelled "Name" with the helper; the text on
// "Save" or Enter, none on "Cancel".
[[nodiscard]] std::optional<QString> askName(QWidget* parent, const QString& title, const QString& helper,
                                             const QString& initial);

}  // namespace pv
