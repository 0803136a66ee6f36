#include "ui/foundation/lists/managed_entity_list.h"

#include <QActionGroup>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>

#include <utility>

#include "app/text/app_localizations.h"
#include "core/validation.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/foundation/lists/managed_entity_delegate.h"
#include "ui/foundation/lists/managed_entity_model.h"

namespace pv {

namespace {

QLabel* mutedLabel(const QString& text, QWidget* parent) {
  auto* label = plainLabel(text, parent);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// The rows' view: the keys of the current row press its controls, and the
// keyboard's menu key opens a menu of all of them.
class EntityRowsView final : public QListView {
 public:
  EntityRowsView(QWidget* parent, std::function<void(const QModelIndex&, const QString&)> onKey,
                 std::function<void(const QModelIndex&)> onMenu)
      : QListView(parent), onKey_(std::move(onKey)), onMenu_(std::move(onMenu)) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const QModelIndex current = currentIndex();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (current.isValid() && modifiers == Qt::NoModifier) {
      const char16_t* control = nullptr;
      switch (event->key()) {
        case Qt::Key_Space:
          control = entity_control::select;
          break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
          control = entity_control::rename;
          break;
        case Qt::Key_Delete:
          control = entity_control::remove;
          break;
        default:
          break;
      }
      if (control != nullptr) {
        event->accept();
        onKey_(current, QString::fromUtf16(control));
        return;
      }
    }
    QListView::keyPressEvent(event);
  }

  void contextMenuEvent(QContextMenuEvent* event) override {
    if (event->reason() != QContextMenuEvent::Keyboard || !currentIndex().isValid()) {
      event->ignore();
      return;
    }
    onMenu_(currentIndex());
  }

 private:
  std::function<void(const QModelIndex&, const QString&)> onKey_;
  std::function<void(const QModelIndex&)> onMenu_;
};

}  // namespace

std::optional<QString> askName(QWidget* parent, const QString& title, const QString& helper, const QString& initial) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("name-dialog"));
  dialog.setWindowTitle(title);
  auto* layout = new QVBoxLayout(&dialog);
  auto* heading = plainLabel(title, &dialog);
  layout->addWidget(heading);
  auto* field = new QLineEdit(initial, &dialog);
  field->setObjectName(QStringLiteral("name-dialog-field"));
  field->setAccessibleName(QStringLiteral("Name"));
  QLabel* label = literalBuddyLabel(QStringLiteral("Name"), field, &dialog);
  layout->addWidget(label);
  layout->addWidget(field);
  if (!helper.isEmpty()) layout->addWidget(mutedLabel(helper, &dialog));
  QLabel* refusal = errorLine(QStringLiteral("name-dialog-error"), &dialog);
  layout->addWidget(refusal);
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* cancel = buttons->addButton(literalText(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("name-dialog-cancel"));
  cancel->setAutoDefault(false);
  QPushButton* save = buttons->addButton(literalText(QStringLiteral("Save")), QDialogButtonBox::AcceptRole);
  save->setObjectName(QStringLiteral("name-dialog-save"));
  save->setDefault(true);
  // A blank name passes here: the list then leaves things as they are.
  const auto offer = [&dialog, field, refusal] {
    const std::optional<QString> words =
        Validate::text(field->text(), QStringLiteral("name"), QStringLiteral("Name"), TextRule{.required = false})
            .messageFor(QStringLiteral("name"));
    refusal->setText(words.value_or(QString()));
    refusal->setVisible(words.has_value());
    if (!words) dialog.accept();
  };
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, offer);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(field, &QLineEdit::returnPressed, &dialog, offer);
  layout->addWidget(buttons);
  field->setFocus();
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return field->text();
}

ManagedEntityList::ManagedEntityList(ManagedEntityListParts parts, QWidget* parent)
    : QWidget(parent), layout_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("managed-entity-list"));
  layout_->setContentsMargins(0, 0, 0, 0);

  headerBox_ = new QWidget(this);
  headerBox_->setObjectName(QStringLiteral("entity-header"));
  headerLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, headerBox_);
  headerLayout_->setContentsMargins(0, 0, 0, 0);
  count_ = mutedLabel(QString(), headerBox_);
  count_->setObjectName(QStringLiteral("entity-count"));
  headerLayout_->addWidget(count_, 0, Qt::AlignLeft);
  headerLayout_->addStretch(1);
  addButton_ = new QPushButton(symbolIcon(Symbol::add, palette().color(QPalette::ButtonText)), QString(),
                               headerBox_);
  addButton_->setObjectName(QStringLiteral("entity-add"));
  connect(addButton_, &QPushButton::clicked, this, [this] { add(); });
  headerLayout_->addWidget(addButton_, 0, Qt::AlignLeft);
  layout_->addWidget(headerBox_);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setForegroundRole(QPalette::Midlight);
  layout_->addWidget(line);

  empty_ = new QWidget(this);
  empty_->setObjectName(QStringLiteral("entity-empty"));
  auto* empty = new QVBoxLayout(empty_);
  empty->setAlignment(Qt::AlignCenter);
  emptyIcon_ = plainLabel(empty_);
  emptyIcon_->setAlignment(Qt::AlignCenter);
  emptyTitle_ = plainLabel(empty_);
  emptyTitle_->setObjectName(QStringLiteral("entity-empty-title"));
  emptyTitle_->setAlignment(Qt::AlignCenter);
  auto* hint = mutedLabel(QStringLiteral("They appear here as you enter transactions, or add one now."), empty_);
  hint->setAlignment(Qt::AlignCenter);
  hint->setWordWrap(true);
  hint->setMaximumWidth(320);
  empty->addWidget(emptyIcon_, 0, Qt::AlignHCenter);
  empty->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
  empty->addWidget(hint, 0, Qt::AlignHCenter);
  layout_->addWidget(empty_, 1);

  view_ = new EntityRowsView(
      this, [this](const QModelIndex& index, const QString& control) { press(index, control, QRect()); },
      [this](const QModelIndex& index) { openRowMenu(index); });
  view_->setObjectName(QStringLiteral("entity-rows"));
  view_->setFrameShape(QFrame::NoFrame);
  view_->setSelectionMode(QAbstractItemView::NoSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The rows stand on the page's own background, as the page's other parts.
  view_->viewport()->setBackgroundRole(QPalette::Window);
  view_->viewport()->setMouseTracking(true);
  model_ = new ManagedEntityModel(view_);
  delegate_ = new ManagedEntityDelegate(
      *view_, [this](const QModelIndex& index, const QString& control, const QRect& drawnAt) {
        press(index, control, drawnAt);
      });
  view_->setItemDelegate(delegate_);
  view_->setModel(model_);
  layout_->addWidget(view_, 1);

  setParts(std::move(parts));
}

ManagedEntityList::~ManagedEntityList() = default;

void ManagedEntityList::setParts(ManagedEntityListParts parts) {
  parts_ = std::move(parts);

  count_->setText(parts_.countText ? parts_.countText(static_cast<int>(parts_.entities.size())) : QString());
  addButton_->setText(literalText(parts_.addLabel));
  if (headerControls_ != nullptr) {
    // The click that led here may come from inside the old controls.
    headerLayout_->removeWidget(headerControls_);
    headerControls_->hide();
    headerControls_->setParent(nullptr);
    headerControls_->deleteLater();
    headerControls_ = nullptr;
  }
  if (parts_.header) {
    if (QWidget* controls = parts_.header()) {
      controls->setParent(headerBox_);
      headerLayout_->insertWidget(2, controls, 0, Qt::AlignLeft);
      headerControls_ = controls;
    }
  }
  placeHeader();

  emptyIcon_->setPixmap(parts_.icon.pixmap(48, 48));
  emptyTitle_->setText(parts_.emptyTitle);
  const bool none = parts_.entities.empty();
  empty_->setVisible(none);
  view_->setVisible(!none);

  std::vector<EntityRow> rows;
  rows.reserve(parts_.entities.size());
  const QString onlyHere = portfolioOnlyText();
  for (const ManagedEntity& entity : parts_.entities) {
    rows.push_back({entity, subtitleFor(entity, onlyHere), parts_.selectedIds.contains(entity.id),
                    parts_.actionsOf ? parts_.actionsOf(entity) : std::vector<EntityRowAction>{}});
  }
  // The rows' sizes follow their subtitles and the buttons they show.
  const bool portfoliosChanged = delegate_->look().showPortfolios != parts_.showPortfolios;
  setLook();
  if (model_->setRows(std::move(rows)) || portfoliosChanged) view_->doItemsLayout();
  view_->viewport()->update();
}

QString ManagedEntityList::portfolioOnlyText() const {
  return l10nOf(this)->widgetsPortfolioOnly(parts_.activePortfolioName);
}

std::optional<QString> ManagedEntityList::subtitleFor(const ManagedEntity& entity) const {
  return subtitleFor(entity, portfolioOnlyText());
}

std::optional<QString> ManagedEntityList::subtitleFor(const ManagedEntity& entity, const QString& onlyHere) const {
  QStringList lines;
  if (parts_.showPortfolios) lines.append(entity.portfolioId.has_value() ? onlyHere : QStringLiteral("All portfolios"));
  if (parts_.subtitleOf) {
    if (const std::optional<QString> own = parts_.subtitleOf(entity)) lines.append(*own);
  }
  if (lines.isEmpty()) return std::nullopt;
  return lines.join(QStringLiteral("  \u00B7  "));
}

QRect ManagedEntityList::controlRect(qint64 id, const QString& control) {
  const std::optional<int> row = model_->rowOf(id);
  if (!row || view_->isHidden()) return {};
  const QModelIndex index = model_->index(*row);
  view_->scrollTo(index);
  return delegate_->controlRect(index, control);
}

void ManagedEntityList::press(const QModelIndex& index, const QString& control, const QRect& drawnAt) {
  if (!index.isValid() || index.model() != model_) return;
  // A copy: the rows may change while a dialog of the row is open.
  const ManagedEntity entity = model_->at(index.row()).entity;
  if (control == QStringView(entity_control::select)) {
    if (const auto toggle = parts_.onToggleSelected) toggle(entity.id);
  } else if (control == QStringView(entity_control::remove)) {
    if (const auto remove = parts_.onDelete) remove(entity);
  } else if (control == QStringView(entity_control::portfolio)) {
    const QRect at = drawnAt.isEmpty() ? view_->visualRect(index) : drawnAt;
    openPortfolioMenu(entity, view_->viewport()->mapToGlobal(at.bottomLeft()));
  } else if (control == QStringView(entity_control::rename) || control == QStringView(entity_control::row)) {
    rename(entity);
  } else if (const auto action = parts_.onAction) {
    action(entity, control);
  }
}

void ManagedEntityList::addPortfolioChoices(QMenu& menu, const ManagedEntity& entity) {
  auto* group = new QActionGroup(&menu);
  QAction* all = addLiteralAction(menu, QStringLiteral("All portfolios"));
  all->setObjectName(QStringLiteral("entity-portfolio-all"));
  QAction* only = addLiteralAction(menu, portfolioOnlyText());
  only->setObjectName(QStringLiteral("entity-portfolio-only"));
  for (QAction* action : {all, only}) {
    action->setCheckable(true);
    group->addAction(action);
  }
  all->setChecked(!entity.portfolioId.has_value());
  only->setChecked(entity.portfolioId.has_value());
  connect(all, &QAction::triggered, this, [this, id = entity.id] {
    if (const auto scope = parts_.onSetPortfolio) (void)scope(id, std::nullopt);
  });
  connect(only, &QAction::triggered, this, [this, id = entity.id] {
    if (const auto scope = parts_.onSetPortfolio) (void)scope(id, parts_.activePortfolioId);
  });
}

QMenu& ManagedEntityList::freshMenu(const QString& name) {
  QMenu*& menu = name == QStringLiteral("entity-portfolio-menu") ? portfolioMenu_ : rowMenu_;
  for (QMenu* open : {portfolioMenu_, rowMenu_}) {
    if (open != nullptr) open->hide();
  }
  if (menu == nullptr) {
    menu = new QMenu(this);
    menu->setObjectName(name);
  }
  menu->clear();
  // The choices' group and a submenu of the last opening go with it.
  for (QObject* child : menu->children()) {
    if (qobject_cast<QActionGroup*>(child) != nullptr || qobject_cast<QMenu*>(child) != nullptr) child->deleteLater();
  }
  return *menu;
}

void ManagedEntityList::openPortfolioMenu(const ManagedEntity& entity, const QPoint& at) {
  QMenu& menu = freshMenu(QStringLiteral("entity-portfolio-menu"));
  addPortfolioChoices(menu, entity);
  menu.popup(at);
}

void ManagedEntityList::openRowMenu(const QModelIndex& index) {
  if (!index.isValid() || index.model() != model_) return;
  const EntityRow& row = model_->at(index.row());
  const ManagedEntity entity = row.entity;
  QMenu& menu = freshMenu(QStringLiteral("entity-row-menu"));
  const auto pressing = [this, id = entity.id](const QString& control) {
    return [this, id, control] {
      if (const std::optional<int> at = model_->rowOf(id)) press(model_->index(*at), control, QRect());
    };
  };
  for (const EntityRowAction& action : row.actions) {
    connect(addLiteralAction(menu, action.text), &QAction::triggered, this, pressing(action.key));
  }
  connect(addLiteralAction(menu, parts_.deleteTooltip), &QAction::triggered, this,
          pressing(QString::fromUtf16(entity_control::remove)));
  if (parts_.showPortfolios) addPortfolioChoices(*addLiteralMenu(menu, QStringLiteral("Available in")), entity);
  connect(addLiteralAction(menu, QStringLiteral("Rename")), &QAction::triggered, this,
          pressing(QString::fromUtf16(entity_control::rename)));
  menu.popup(view_->viewport()->mapToGlobal(view_->visualRect(index).bottomLeft()));
}

void ManagedEntityList::rename(const ManagedEntity& entity) {
  const std::optional<QString> answer = askName(this, parts_.renameTitle, parts_.nameHelper, entity.name);
  if (!answer.has_value()) return;
  const QString name = answer->trimmed();
  if (name.isEmpty() || name == entity.name || !parts_.onRename) return;
  (void)parts_.onRename(entity.id, name);
}

void ManagedEntityList::add() {
  const std::optional<QString> answer = askName(this, parts_.addLabel, parts_.nameHelper, QString());
  if (!answer.has_value()) return;
  const QString name = answer->trimmed();
  if (name.isEmpty() || !parts_.onAdd) return;
  (void)parts_.onAdd(name);
}

void ManagedEntityList::setLook() {
  delegate_->setLook({.icon = parts_.icon,
                      .deleteTooltip = parts_.deleteTooltip,
                      .showPortfolios = parts_.showPortfolios,
                      .symbolInk = palette().color(QPalette::ButtonText),
                      .checkInk = palette().color(QPalette::Link)});
}

void ManagedEntityList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeHeader();
}

void ManagedEntityList::placeHeader() {
  // Below 480 pixels the count, the page's controls and the add button
  // stand one under another, in that order.
  const bool oneRow = width() >= kOneRowHeaderWidth;
  headerLayout_->setDirection(oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  headerLayout_->setStretch(1, oneRow ? 1 : 0);
}

}  // namespace pv
