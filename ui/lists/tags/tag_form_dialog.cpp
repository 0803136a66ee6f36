#include "ui/lists/tags/tag_form_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>
#include <utility>
#include <variant>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/engine/state_error.h"
#include "ui/foundation/design/flow_layout.h"
#include "ui/foundation/design/inline_messages.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/snack_bar.h"

namespace pv {

using namespace Qt::Literals::StringLiterals;

ColorSwatch::ColorSwatch(quint32 argb, QWidget* parent) : QAbstractButton(parent), argb_(argb) {
  setCheckable(true);
  setFixedSize(kSize, kSize);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(QColor::fromRgba(argb).name(QColor::HexArgb));
}

void ColorSwatch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  painter.setBrush(QColor::fromRgba(argb_));
  if (isChecked()) {
    painter.setPen(QPen(palette().color(QPalette::WindowText), 2));
  } else {
    painter.setPen(Qt::NoPen);
  }
  painter.drawEllipse(box);
  if (!isChecked()) return;
  // The tick: 18 pixels across the middle.
  const QPointF c = box.center();
  QPainterPath tick;
  tick.moveTo(c + QPointF(-7, 0));
  tick.lineTo(c + QPointF(-2, 5));
  tick.lineTo(c + QPointF(8, -5));
  painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(tick);
}

TagFormDialog::TagFormDialog(StateContainer& container, std::optional<Tag> tag, QWidget* parent)
    : QDialog(parent),
      container_(container),
      editor_(std::move(tag)) {
  const bool edit = editor_.editing();
  setObjectName(u"tagFormDialog"_s);
  const QString title = edit ? u"Edit tag"_s : u"Add tag"_s;
  setWindowTitle(title);
  setModal(true);
  setFixedWidth(kWidth);
  auto* layout = new QVBoxLayout(this);
  auto* heading = plainLabel(title, this);
  heading->setObjectName(u"tag-form-title"_s);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  layout->addWidget(heading);

  name_ = new QLineEdit(editor_.fields().name, this);
  name_->setObjectName(u"tag-form-name"_s);
  layout->addWidget(literalBuddyLabel(u"Tag name"_s, name_, this));
  layout->addWidget(name_);
  error_ = new InlineFailure(this);
  error_->setObjectName(u"tag-form-error"_s);
  layout->addWidget(error_);
  // Once a check has spoken, it follows the typing.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (error_->text().isEmpty()) return;
    editor_.fields().name = text;
    error_->setMessage(editor_.validate().value_or(QString()));
  });

  layout->addWidget(new QLabel(u"Color"_s, this));
  auto* palette = new QWidget(this);
  auto* flow = new FlowLayout(8, 8, palette);
  flow->setContentsMargins(0, 0, 0, 0);
  for (std::size_t i = 0; i < kTagPalette.size(); ++i) {
    auto* swatch = new ColorSwatch(kTagPalette[i], palette);
    swatch->setObjectName(u"tag-swatch-choice-"_s + QString::number(i));
    connect(swatch, &QAbstractButton::clicked, this, [this, argb = kTagPalette[i]] { choose(argb); });
    flow->addWidget(swatch);
    swatches_.push_back(swatch);
  }
  layout->addWidget(palette);
  choose(editor_.fields().color);

  auto* buttons = new QDialogButtonBox(this);
  cancel_ = buttons->addButton(literalText(u"Cancel"_s), QDialogButtonBox::RejectRole);
  cancel_->setObjectName(u"tag-form-cancel"_s);
  cancel_->setAutoDefault(false);
  save_ = buttons->addButton(literalText(edit ? u"Save"_s : u"Add"_s), QDialogButtonBox::AcceptRole);
  save_->setObjectName(u"tag-form-save"_s);
  save_->setDefault(true);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  layout->addWidget(buttons);
  name_->setFocus();
}

void TagFormDialog::choose(quint32 argb) {
  editor_.fields().color = argb;
  // A colour outside the palette leaves every swatch unchosen.
  for (ColorSwatch* swatch : swatches_) swatch->setChecked(swatch->argb() == argb);
}

void TagFormDialog::done(int result) {
  closed_ = true;
  QDialog::done(result);
}

void TagFormDialog::setSaving(bool saving) {
  saving_ = saving;
  cancel_->setEnabled(!saving);
  save_->setEnabled(!saving);
}

void TagFormDialog::save() {
  if (saving_) return;
  editor_.fields().name = name_->text();
  const std::optional<QString> refused = editor_.validate();
  error_->setMessage(refused.value_or(QString()));
  if (refused.has_value()) return;
  setSaving(true);
  QFuture<TagSaveResult> written;
  try {
    AppDatabase* const db = container_.read(databaseProvider);
    if (db == nullptr) throw StateError("no document is open");
    written = editor_.save(*db);
  } catch (...) {
    written = QtFuture::makeExceptionalFuture<TagSaveResult>(std::current_exception());
  }
  whenFinished(this, written, [this](const QFuture<TagSaveResult>& ended) {
    if (closed_) return;
    std::optional<QString> failed;
    if (const std::exception_ptr failure = failureOf(ended)) {
      failed = classifyFault(failure).message();
    } else if (const TagSaveResult result = ended.result();
               const auto* refusal = std::get_if<TagSaveRefused>(&result)) {
      failed = refusal->words;
    }
    if (failed.has_value()) {
      // The form comes back, so the user can try again or cancel.
      setSaving(false);
      if (SnackBarHost* host = nearestSnackBarHost(this)) showFailureSnackBarOnce(*host, *failed);
      return;
    }
    accept();
  });
}

void showTagForm(QWidget* context, StateContainer& container, std::optional<Tag> tag) {
  auto* dialog = new TagFormDialog(container, std::move(tag), context);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

}  // namespace pv
