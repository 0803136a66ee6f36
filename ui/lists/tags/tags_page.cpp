#include "ui/lists/tags/tags_page.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "app/state/app_state.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/access/lists/tags.h"
#include "database/schema/tag_color.h"
#include "ui/foundation/design/busy_bar.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/lists/tags/tag_form_dialog.h"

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

// The tag's colour as a filled circle of radius 12.
class TagDot final : public QWidget {
 public:
  TagDot(QColor colour, QWidget* parent) : QWidget(parent), colour_(std::move(colour)) { setFixedSize(24, 24); }
  [[nodiscard]] const QColor& colour() const noexcept { return colour_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour_);
    painter.drawEllipse(QRectF(rect()));
  }

 private:
  QColor colour_;
};

// A row that opens its tag when pressed outside its buttons.
class TagRow final : public QWidget {
 public:
  TagRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
    QWidget::mouseReleaseEvent(event);
  }

 private:
  std::function<void()> onTap_;
};

QToolButton* tagRowButton(const QString& name, const QString& text, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setAutoRaise(true);
  setLiteralText(*button, text);
  button->setToolTip(text);
  button->setAccessibleName(text);
  return button;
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
  failed_ = new QLabel;
  failed_->setObjectName(u"tags-load-failed"_s);
  failed_->setTextFormat(Qt::PlainText);
  failed_->setWordWrap(true);
  failed_->setAlignment(Qt::AlignCenter);
  failed_->setContentsMargins(24, 24, 24, 24);

  content_ = new QWidget(stack_);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  count_ = new QLabel(content_);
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
  auto* icon = new QLabel(empty_);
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
  if (list_ != nullptr) {
    // Out at once; deleted later, as a button in it may be the one clicked.
    body_->removeWidget(list_);
    list_->hide();
    list_->deleteLater();
    list_ = nullptr;
  }
  if (tags.value().empty()) {
    body_->setCurrentWidget(empty_);
  } else {
    list_ = tagList(tags.value());
    body_->addWidget(list_);
    body_->setCurrentWidget(list_);
  }
  stack_->setCurrentWidget(content_);
  add_->raise();
}

QWidget* TagsPage::tagList(const std::vector<Tag>& tags) {
  auto* scroll = new QScrollArea(body_);
  scroll->setObjectName(u"tags-list"_s);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* rows = new QWidget(scroll);
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(0);
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const Tag& tag = tags[i];
    const QString key = QString::number(tag.id);
    if (i > 0) column->addWidget(tagDivider(rows));
    auto* row = new TagRow([this, tag] { showTagForm(this, container_, tag); }, rows);
    row->setObjectName(u"tag-row-"_s + key);
    auto* line = new QHBoxLayout(row);
    auto* dot = new TagDot(QColor::fromRgba(tagDisplayColor(tag.color)), row);
    dot->setObjectName(u"tag-dot-"_s + key);
    dot->setProperty("argb", QVariant::fromValue(tagDisplayColor(tag.color)));
    line->addWidget(dot);
    auto* name = new QLabel(tag.name, row);
    name->setObjectName(u"tag-name-"_s + key);
    name->setTextFormat(Qt::PlainText);
    line->addWidget(name, 1);
    QToolButton* edit = tagRowButton(u"tag-edit-"_s + key, u"Edit tag"_s, row);
    connect(edit, &QToolButton::clicked, this, [this, tag] { showTagForm(this, container_, tag); });
    line->addWidget(edit);
    QToolButton* remove = tagRowButton(u"tag-delete-"_s + key, u"Delete tag"_s, row);
    connect(remove, &QToolButton::clicked, this, [this, tag] {
      // From the event loop: the list may be drawn again while the question is open.
      QMetaObject::invokeMethod(this, [this, tag] { confirmDelete(tag); }, Qt::QueuedConnection);
    });
    line->addWidget(remove);
    column->addWidget(row);
  }
  column->addStretch(1);
  scroll->setWidget(rows);
  return scroll;
}

void TagsPage::confirmDelete(const Tag& tag) {
  QMessageBox box(this);
  box.setObjectName(u"tags-delete-question"_s);
  box.setWindowTitle(u"Delete tag?"_s);
  box.setText(u"Delete tag?"_s);
  box.setInformativeText(l10nOf(this)->tagsDeleteBody(tag.name));
  QPushButton* cancel = box.addButton(literalText(u"Cancel"_s), QMessageBox::RejectRole);
  cancel->setObjectName(u"tags-delete-cancel"_s);
  QPushButton* remove = box.addButton(literalText(u"Delete"_s), QMessageBox::DestructiveRole);
  remove->setObjectName(u"tags-delete-confirm"_s);
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  box.exec();
  AppDatabase* const db = container_.read(databaseProvider);
  if (box.clickedButton() != remove || db == nullptr) return;
  whenFinished(this, deleteTag(*db, tag.id), [this](const QFuture<void>& done) {
    const std::exception_ptr failure = failureOf(done);
    if (!failure) return;
    if (SnackBarHost* host = nearestSnackBarHost(this)) showFailureSnackBarOnce(*host, classifyFault(failure).message());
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
