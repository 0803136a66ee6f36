#include "ui/transactions/tags_field.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <utility>

#include "app/state/entity_streams.h"
#include "app/state/stream_value.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "core/validation.h"
#include "database/schema/tag_color.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/flow_layout.h"
#include "ui/foundation/design/symbol_icons.h"

namespace pv {

namespace {

QIcon dotIcon(qint64 storedColour) {
  QPixmap pixmap(TagsField::kDotSize, TagsField::kDotSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(tagDisplayColor(storedColour)));
  painter.drawEllipse(QRectF(0, 0, TagsField::kDotSize, TagsField::kDotSize));
  painter.end();
  return QIcon(pixmap);
}

QToolButton* chip(const QString& name, const QString& text, const QIcon& icon, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(text);
  button->setIcon(icon);
  button->setIconSize(QSize(TagsField::kDotSize, TagsField::kDotSize));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(false);
  return button;
}

}  // namespace

TagsField::TagsField(StateContainer& state, std::set<qint64> selected, Changed changed, TagMaker makeTag,
                     std::function<void()> grown, QWidget* parent)
    : QWidget(parent),
      state_(state),
      selected_(std::move(selected)),
      changed_(std::move(changed)),
      makeTag_(std::move(makeTag)),
      grown_(std::move(grown)) {
  setObjectName(QStringLiteral("transaction-tags"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* heading = new QLabel(QStringLiteral("Tags"), this);
  heading->setObjectName(QStringLiteral("tags-heading"));
  column->addWidget(heading);
  chips_ = new FlowLayout(6, 6);
  column->addLayout(chips_);
  error_ = errorLine(QStringLiteral("tags-error"), this);
  column->addWidget(error_);
  // Kept as it comes and drawn after this turn: reading the list again from
  // inside its first listener would let the container drop it.
  state_.observe(this, tagsStreamProvider, [this](const AsyncValue<std::vector<Tag>>& tags) {
    if (tags.isLoading()) return;
    tags_ = tags.hasData() ? tags.value() : std::vector<Tag>();
    redraw();
  });
  redraw();
}

TagsField::~TagsField() = default;

void TagsField::setSelected(std::set<qint64> selected) {
  if (selected == selected_) return;
  selected_ = std::move(selected);
  redraw();
}

void TagsField::redraw() {
  if (std::exchange(redrawQueued_, true)) return;
  QTimer::singleShot(0, this, [this] {
    redrawQueued_ = false;
    while (QLayoutItem* item = chips_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (const Tag& tag : tags_) {
      QToolButton* button =
          chip(QStringLiteral("tag-chip-") + QString::number(tag.id), tag.name, dotIcon(tag.color), this);
      button->setCheckable(true);
      button->setChecked(selected_.contains(tag.id));
      QObject::connect(button, &QToolButton::clicked, this, [this, id = tag.id](bool on) {
        std::set<qint64> next = selected_;
        if (on) {
          next.insert(id);
        } else {
          next.erase(id);
        }
        changed_(std::move(next));
      });
      chips_->addWidget(button);
    }
    QToolButton* add = chip(QStringLiteral("tag-chip-new"), QStringLiteral("New tag"),
                            symbolIcon(Symbol::add, palette().color(QPalette::ButtonText), kDotSize + 4), this);
    add->setIconSize(QSize(kDotSize + 4, kDotSize + 4));
    QObject::connect(add, &QToolButton::clicked, this, [this] { quickCreate(); });
    chips_->addWidget(add);
    updateGeometry();
    if (grown_) grown_();
  });
}

void TagsField::quickCreate() {
  auto* dialog = new NewTagDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<TagsField> self = this;
  QObject::connect(dialog, &QDialog::accepted, this, [self, dialog] {
    if (TagsField* field = self.data()) field->create(dialog->name().trimmed());
  });
  dialog->open();
}

void TagsField::create(const QString& name) {
  if (name.isEmpty()) return;
  error_->clear();
  error_->hide();
  QPointer<TagsField> self = this;
  whenFinished(this, makeTag_(name), [self](const QFuture<qint64>& done) {
    TagsField* const field = self.data();
    if (field == nullptr) return;
    qint64 id = 0;
    try {
      QFuture<qint64> made(done);
      if (made.resultCount() == 0) return;
      id = made.result();
    } catch (...) {
      field->error_->setText(classifyFault(std::current_exception()).message());
      field->error_->show();
      return;
    }
    std::set<qint64> next = field->selected_;
    next.insert(id);
    field->changed_(std::move(next));
  });
}

NewTagDialog::NewTagDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("new-tag-dialog"));
  setWindowTitle(QStringLiteral("New tag"));
  auto* column = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("New tag"), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  column->addWidget(title);
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("new-tag-name"));
  name_->setPlaceholderText(QStringLiteral("Tag name"));
  name_->setAccessibleName(QStringLiteral("Tag name"));
  column->addWidget(new QLabel(QStringLiteral("Tag name"), this));
  column->addWidget(name_);
  refusal_ = errorLine(QStringLiteral("new-tag-error"), this);
  column->addWidget(refusal_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("new-tag-cancel"));
  cancel->setAutoDefault(false);
  auto* add = new QPushButton(QStringLiteral("Add"), this);
  add->setObjectName(QStringLiteral("new-tag-add"));
  add->setAutoDefault(false);
  buttons->addWidget(cancel);
  buttons->addWidget(add);
  column->addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(add, &QPushButton::clicked, this, &NewTagDialog::offer);
  QObject::connect(name_, &QLineEdit::returnPressed, this, &NewTagDialog::offer);
  name_->setFocus();
}

void NewTagDialog::offer() {
  // A blank name closes the dialog and adds nothing.
  const std::optional<QString> words =
      Validate::text(name_->text(), QStringLiteral("name"), QStringLiteral("Tag name"), TextRule{.required = false})
          .messageFor(QStringLiteral("name"));
  refusal_->setText(words.value_or(QString()));
  refusal_->setVisible(words.has_value());
  if (!words) accept();
}

QString NewTagDialog::name() const { return name_->text(); }

}  // namespace pv
