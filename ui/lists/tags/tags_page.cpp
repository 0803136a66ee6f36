#include "ui/lists/tags/tags_page.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/schema/tag_color.h"
#include "ledger/lists/tag_actions.h"
#include "ui/foundation/design/busy_bar.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/lists/list_result_view.h"
#include "ui/lists/tags/tag_form_dialog.h"
#include "ui/lists/tags/tag_list_model.h"
#include "ui/lists/tags/tag_row_delegate.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

QWidget* centredBox(QWidget* inner, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->addStretch();
  column->addWidget(inner, 0, Qt::AlignHCenter);
  column->addStretch();
  return box;
}

// A price tag with its hole, in one colour.
QPixmap tagPixmap(const QColor& colour, int size) {
  const qreal ratio = qApp->devicePixelRatio();
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  QPainterPath shape;
  shape.moveTo(s * 0.12, s * 0.12);
  shape.lineTo(s * 0.52, s * 0.12);
  shape.lineTo(s * 0.9, s * 0.5);
  shape.lineTo(s * 0.5, s * 0.9);
  shape.lineTo(s * 0.12, s * 0.52);
  shape.closeSubpath();
  QPainterPath hole;
  hole.addEllipse(QPointF(s * 0.3, s * 0.3), s * 0.06, s * 0.06);
  painter.fillPath(shape.subtracted(hole), colour);
  return pixmap;
}

QFrame* tagDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setForegroundRole(QPalette::Midlight);
  return line;
}

}  // namespace

TagsPage::TagsPage(StateContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
  setObjectName(u"TagsPage"_s);
  auto* layout = new QVBoxLayout(this);
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_);

  loading_ = centredBox(busyBar(u"tags-loading"_s), stack_);
  failed_ = plainLabel();
  failed_->setObjectName(u"tags-load-failed"_s);
  failed_->setWordWrap(true);
  failed_->setAlignment(Qt::AlignCenter);
  failed_->setContentsMargins(24, 24, 24, 24);

  content_ = new QWidget(stack_);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  count_ = plainLabel(content_);
  count_->setObjectName(u"tags-count"_s);
  count_->setForegroundRole(QPalette::Mid);
  column->addWidget(count_);
  column->addWidget(tagDivider(content_));
  body_ = new QStackedWidget(content_);
  column->addWidget(body_, 1);

  empty_ = new QWidget(body_);
  empty_->setObjectName(u"tags-empty"_s);
  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyColumn->setAlignment(Qt::AlignCenter);
  auto* icon = plainLabel(empty_);
  icon->setObjectName(u"tags-empty-icon"_s);
  icon->setPixmap(tagPixmap(palette().color(QPalette::Highlight), 56));
  auto* headline = new QLabel(u"No tags yet"_s, empty_);
  headline->setObjectName(u"tags-empty-title"_s);
  QFont big = headline->font();
  big.setPointSizeF(big.pointSizeF() * 1.3);
  headline->setFont(big);
  auto* hint = new QLabel(u"Add a tag, or quick-create one from the transaction dialog."_s, empty_);
  hint->setForegroundRole(QPalette::PlaceholderText);
  hint->setAlignment(Qt::AlignCenter);
  hint->setWordWrap(true);
  emptyColumn->addWidget(icon, 0, Qt::AlignHCenter);
  emptyColumn->addWidget(headline, 0, Qt::AlignHCenter);
  emptyColumn->addWidget(hint, 0, Qt::AlignHCenter);
  body_->addWidget(empty_);

  model_ = new TagListModel(this);
  list_ = new QListView(body_);
  list_->setObjectName(u"tags-list"_s);
  list_->setModel(model_);
  delegate_ = new TagRowDelegate(*list_, *model_);
  delegate_->setOnActivated([this](const QModelIndex& index, int control) {
    const Tag tag = model_->rowAt(index.row());
    if (control == static_cast<int>(TagControl::remove)) {
      // From the event loop: the list may be drawn again while the question is open.
      QMetaObject::invokeMethod(this, [this, tag] { confirmDelete(tag); }, Qt::QueuedConnection);
    } else {
      showTagForm(this, container_, tag);
    }
  });
  body_->addWidget(list_);

  stack_->addWidget(loading_);
  stack_->addWidget(centredBox(failed_, stack_));
  stack_->addWidget(content_);

  add_ = new QPushButton(symbolIcon(Symbol::add, palette().color(QPalette::ButtonText)), literalText(u"Add tag"_s),
                         this);
  add_->setObjectName(u"tags-add"_s);
  connect(add_, &QPushButton::clicked, this, [this] { showTagForm(this, container_, std::nullopt); });

  container_.observe(this, tagsStreamProvider, [this](const auto&) {
    // Read once the graph settled.
    if (std::exchange(refreshPending_, true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
          refreshPending_ = false;
          refresh();
        },
        Qt::QueuedConnection);
  });
}

TagsPage::~TagsPage() = default;

void TagsPage::refresh() {
  const AsyncValue<std::vector<Tag>> tags = container_.read(tagsStreamProvider);
  if (tags.isLoading()) {
    stack_->setCurrentWidget(loading_);
    return;
  }
  if (const AsyncError* error = tags.errorOrNull()) {
    failed_->setText(l10nOf(this)->tagsLoadFailed(errorText(error->error)));
    stack_->setCurrentIndex(1);
    return;
  }
  count_->setText(l10nOf(this)->tagsCount(static_cast<int>(tags.value().size())));
  model_->setRows(tags.value());
  body_->setCurrentWidget(tags.value().empty() ? empty_ : list_);
  stack_->setCurrentWidget(content_);
  add_->raise();
}

void TagsPage::confirmDelete(const Tag& tag) {
  QMessageBox box(this);
  box.setObjectName(u"tags-delete-question"_s);
  box.setWindowTitle(u"Delete tag?"_s);
  setPlainTexts(box, u"Delete tag?"_s, l10nOf(this)->tagsDeleteBody(tag.name));
  QPushButton* cancel = box.addButton(literalText(u"Cancel"_s), QMessageBox::RejectRole);
  cancel->setObjectName(u"tags-delete-cancel"_s);
  QPushButton* remove = box.addButton(literalText(u"Delete"_s), QMessageBox::DestructiveRole);
  remove->setObjectName(u"tags-delete-confirm"_s);
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  box.exec();
  AppDatabase* const db = container_.read(databaseProvider);
  if (box.clickedButton() != remove || db == nullptr) return;
  whenFinished(this, TagActions(*db).remove(tag.id), [this](const QFuture<ListResult>& done) {
    if (holdsValue(done)) showListResult(*this, container_, {}, done.result());
  });
}

void TagsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeAddButton();
}

void TagsPage::placeAddButton() {
  add_->adjustSize();
  add_->move(width() - add_->width() - 16, height() - add_->height() - 16);
  add_->raise();
}

}  // namespace pv
