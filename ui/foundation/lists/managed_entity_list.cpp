#include "ui/foundation/lists/managed_entity_list.h"

#include <QActionGroup>
#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include "ui/foundation/design/symbol_icons.h"
#include "app/text/app_localizations.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

namespace {

QFrame* divider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setForegroundRole(QPalette::Midlight);
  return line;
}

QLabel* muted(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// A row that renames when it is pressed outside its buttons.
class EntityRow final : public QWidget {
 public:
  explicit EntityRow(std::function<void()> onTap) : onTap_(std::move(onTap)) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
    QWidget::mouseReleaseEvent(event);
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

std::optional<QString> askName(QWidget* parent, const QString& title, const QString& helper, const QString& initial) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("name-dialog"));
  dialog.setWindowTitle(title);
  auto* layout = new QVBoxLayout(&dialog);
  auto* heading = new QLabel(title, &dialog);
  layout->addWidget(heading);
  auto* field = new QLineEdit(initial, &dialog);
  field->setObjectName(QStringLiteral("name-dialog-field"));
  field->setAccessibleName(QStringLiteral("Name"));
  QLabel* label = literalBuddyLabel(QStringLiteral("Name"), field, &dialog);
  layout->addWidget(label);
  layout->addWidget(field);
  if (!helper.isEmpty()) layout->addWidget(muted(helper, &dialog));
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* cancel = buttons->addButton(literalText(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("name-dialog-cancel"));
  cancel->setAutoDefault(false);
  QPushButton* save = buttons->addButton(literalText(QStringLiteral("Save")), QDialogButtonBox::AcceptRole);
  save->setObjectName(QStringLiteral("name-dialog-save"));
  save->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(field, &QLineEdit::returnPressed, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  field->setFocus();
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return field->text();
}

ManagedEntityList::ManagedEntityList(ManagedEntityListParts parts, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)), layout_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("managed-entity-list"));
  layout_->setContentsMargins(0, 0, 0, 0);
  build();
}

void ManagedEntityList::setParts(ManagedEntityListParts parts) {
  parts_ = std::move(parts);
  build();
}

void ManagedEntityList::build() {
  while (QLayoutItem* item = layout_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // The click that led here may come from inside the old rows.
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    delete item;
  }

  headerBox_ = new QWidget(this);
  headerBox_->setObjectName(QStringLiteral("entity-header"));
  headerLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, headerBox_);
  headerLayout_->setContentsMargins(0, 0, 0, 0);
  auto* count = muted(parts_.countText ? parts_.countText(static_cast<int>(parts_.entities.size())) : QString(),
                      headerBox_);
  count->setObjectName(QStringLiteral("entity-count"));
  headerLayout_->addWidget(count, 0, Qt::AlignLeft);
  headerLayout_->addStretch(1);
  if (parts_.header) {
    if (QWidget* controls = parts_.header()) {
      controls->setParent(headerBox_);
      headerLayout_->addWidget(controls, 0, Qt::AlignLeft);
    }
  }
  auto* addButton = new QPushButton(symbolIcon(Symbol::add, palette().color(QPalette::ButtonText)),
                                    literalText(parts_.addLabel), headerBox_);
  addButton->setObjectName(QStringLiteral("entity-add"));
  connect(addButton, &QPushButton::clicked, this, [this] { add(); });
  headerLayout_->addWidget(addButton, 0, Qt::AlignLeft);
  layout_->addWidget(headerBox_);
  layout_->addWidget(divider());
  placeHeader();

  if (parts_.entities.empty()) {
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("entity-empty"));
    auto* empty = new QVBoxLayout(body_);
    empty->setAlignment(Qt::AlignCenter);
    auto* icon = new QLabel(body_);
    icon->setPixmap(parts_.icon.pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(parts_.emptyTitle, body_);
    title->setObjectName(QStringLiteral("entity-empty-title"));
    title->setAlignment(Qt::AlignCenter);
    auto* line = muted(QStringLiteral("They appear here as you enter transactions, or add one now."), body_);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    line->setMaximumWidth(320);
    empty->addWidget(icon, 0, Qt::AlignHCenter);
    empty->addWidget(title, 0, Qt::AlignHCenter);
    empty->addWidget(line, 0, Qt::AlignHCenter);
    layout_->addWidget(body_, 1);
    return;
  }
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  body_ = new QWidget(scroll);
  body_->setObjectName(QStringLiteral("entity-rows"));
  auto* rows = new QVBoxLayout(body_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  for (std::size_t i = 0; i < parts_.entities.size(); ++i) {
    if (i > 0) rows->addWidget(divider());
    rows->addWidget(row(parts_.entities[i]));
  }
  rows->addStretch();
  scroll->setWidget(body_);
  layout_->addWidget(scroll, 1);
}

std::optional<QString> ManagedEntityList::subtitleFor(const ManagedEntity& entity) const {
  QStringList lines;
  if (parts_.showPortfolios) {
    lines.append(entity.portfolioId.has_value() ? l10nOf(this)->widgetsPortfolioOnly(parts_.activePortfolioName)
                                                : QStringLiteral("All portfolios"));
  }
  if (parts_.subtitleOf) {
    if (const std::optional<QString> own = parts_.subtitleOf(entity)) lines.append(*own);
  }
  if (lines.isEmpty()) return std::nullopt;
  return lines.join(QStringLiteral("  \u00B7  "));
}

QWidget* ManagedEntityList::row(const ManagedEntity& entity) {
  const QString key = QString::number(entity.id);
  auto* row = new EntityRow([this, entity] { rename(entity); });
  row->setObjectName(QStringLiteral("entity-row-") + key);
  row->setAccessibleName(entity.name);
  const bool selected = parts_.selectedIds.contains(entity.id);
  row->setProperty("selected", selected);
  if (selected) {
    row->setAutoFillBackground(true);
    row->setBackgroundRole(QPalette::AlternateBase);
  }
  auto* line = new QHBoxLayout(row);
  const QPalette::ColorRole ink = entity.inactive ? QPalette::PlaceholderText : QPalette::WindowText;

  auto* toggle = new QToolButton(row);
  toggle->setObjectName(QStringLiteral("entity-select-") + key);
  toggle->setAutoRaise(true);
  toggle->setCheckable(true);
  toggle->setChecked(selected);
  toggle->setIcon(selected ? symbolIcon(Symbol::check, palette().color(QPalette::Link))
                           : QIcon(parts_.icon.pixmap(20, 20, entity.inactive ? QIcon::Disabled : QIcon::Normal)));
  toggle->setAccessibleName(entity.name);
  connect(toggle, &QToolButton::clicked, this, [this, id = entity.id] {
    if (parts_.onToggleSelected) parts_.onToggleSelected(id);
  });
  line->addWidget(toggle);

  auto* texts = new QVBoxLayout;
  auto* title = new QLabel(entity.name, row);
  title->setObjectName(QStringLiteral("entity-name-") + key);
  title->setForegroundRole(ink);
  texts->addWidget(title);
  if (const std::optional<QString> subtitle = subtitleFor(entity)) {
    auto* sub = muted(*subtitle, row);
    sub->setObjectName(QStringLiteral("entity-subtitle-") + key);
    texts->addWidget(sub);
  }
  line->addLayout(texts, 1);

  if (parts_.trailingOf) {
    if (QWidget* extra = parts_.trailingOf(entity)) {
      extra->setParent(row);
      line->addWidget(extra);
    }
  }
  auto* remove = new QToolButton(row);
  remove->setObjectName(QStringLiteral("entity-delete-") + key);
  setLiteralText(*remove, QStringLiteral("\u2715"));
  remove->setAutoRaise(true);
  remove->setToolTip(parts_.deleteTooltip);
  remove->setAccessibleName(parts_.deleteTooltip);
  connect(remove, &QToolButton::clicked, this, [this, entity] {
    if (parts_.onDelete) parts_.onDelete(entity);
  });
  line->addWidget(remove);

  if (parts_.showPortfolios) {
    auto* scope = new QToolButton(row);
    scope->setObjectName(QStringLiteral("entity-portfolio-") + key);
    scope->setAutoRaise(true);
    scope->setToolTip(QStringLiteral("Available in"));
    scope->setAccessibleName(QStringLiteral("Available in"));
    scope->setIcon(symbolIcon(entity.portfolioId.has_value() ? Symbol::pin : Symbol::globe,
                              palette().color(QPalette::ButtonText)));
    scope->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(scope);
    auto* group = new QActionGroup(menu);
    QAction* all = addLiteralAction(*menu, QStringLiteral("All portfolios"));
    all->setObjectName(QStringLiteral("entity-portfolio-all"));
    QAction* only = addLiteralAction(*menu, l10nOf(this)->widgetsPortfolioOnly(parts_.activePortfolioName));
    only->setObjectName(QStringLiteral("entity-portfolio-only"));
    for (QAction* action : {all, only}) {
      action->setCheckable(true);
      group->addAction(action);
    }
    all->setChecked(!entity.portfolioId.has_value());
    only->setChecked(entity.portfolioId.has_value());
    connect(all, &QAction::triggered, this, [this, id = entity.id] {
      if (parts_.onSetPortfolio) (void)parts_.onSetPortfolio(id, std::nullopt);
    });
    connect(only, &QAction::triggered, this, [this, id = entity.id] {
      if (parts_.onSetPortfolio) (void)parts_.onSetPortfolio(id, parts_.activePortfolioId);
    });
    scope->setMenu(menu);
    line->addWidget(scope);
  }

  auto* renameButton = new QPushButton(literalText(QStringLiteral("Rename")), row);
  renameButton->setObjectName(QStringLiteral("entity-rename-") + key);
  renameButton->setFlat(true);
  connect(renameButton, &QPushButton::clicked, this, [this, entity] { rename(entity); });
  line->addWidget(renameButton);
  return row;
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

void ManagedEntityList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeHeader();
}

void ManagedEntityList::placeHeader() {
  if (headerLayout_ == nullptr) return;
  // Below 480 pixels the count, the page's controls and the add button
  // stand one under another, in that order.
  const bool oneRow = width() >= kOneRowHeaderWidth;
  headerLayout_->setDirection(oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  headerLayout_->setStretch(1, oneRow ? 1 : 0);
}

}  // namespace pv
