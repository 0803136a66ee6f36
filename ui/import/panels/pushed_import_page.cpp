#include "ui/import/panels/pushed_import_page.h"

#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>
#include <vector>

#include "app/navigation/shell_inputs.h"
#include "app/state/state_container.h"
#include "documents/doctor/doctor_service.h"
#include "documents/doctor/doctor_state.h"
#include "ui/import/panels/import_cards.h"

namespace pv {

PushedImportPage::PushedImportPage(const QString& objectName, QWidget* parent)
    : QWidget(parent), closed_(std::make_shared<QPromise<void>>()) {
  closed_->start();
  setObjectName(objectName);
  setAttribute(Qt::WA_DeleteOnClose);
  // Covers the window below it.
  setAutoFillBackground(true);
}

PushedImportPage::~PushedImportPage() {
  if (!closed_->future().isFinished()) closed_->finish();
}

void PushedImportPage::showOver(QWidget* window) {
  if (window != nullptr) {
    setParent(window);
    window->installEventFilter(this);
    setGeometry(window->rect());
  }
  show();
  raise();
  setFocus();
}

QFuture<void> PushedImportPage::closed() const { return closed_->future(); }

void PushedImportPage::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (!event->isAccepted()) return;
  if (!closed_->future().isFinished()) closed_->finish();
}

bool PushedImportPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

bool PushedImportPage::isCurrent() const { return !closed_->future().isFinished(); }

void PushedImportPage::closeToWindow() {
  std::vector<QPointer<QWidget>> below;
  for (QWidget* at = parentWidget(); at != nullptr; at = at->parentWidget()) {
    if (dynamic_cast<PushedImportPage*>(at) != nullptr) below.emplace_back(at);
  }
  close();
  for (const QPointer<QWidget>& page : below) {
    if (!page.isNull()) page->close();
  }
}

ImportPageBody buildImportPage(QWidget* page, const QString& title, bool centred) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* bar = new QWidget(page);
  bar->setObjectName(QStringLiteral("import-app-bar"));
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(12, 8, 12, 8);
  auto* back = new QToolButton(bar);
  back->setObjectName(QStringLiteral("import-back"));
  back->setIcon(page->style()->standardIcon(QStyle::SP_ArrowBack));
  back->setToolTip(QStringLiteral("Back"));
  back->setAutoRaise(true);
  QObject::connect(back, &QToolButton::clicked, page, [page] { page->close(); });
  barRow->addWidget(back);
  QLabel* heading = importText(title, bar, QFont::Bold, 1.3);
  heading->setObjectName(QStringLiteral("import-title"));
  barRow->addWidget(heading, 1);
  layout->addWidget(bar);

  auto* scroll = new QScrollArea(page);
  scroll->setObjectName(QStringLiteral("import-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ImportPageBody made;
  made.body = new QWidget(scroll);
  made.body->setObjectName(QStringLiteral("import-body"));
  if (centred) {
    auto* row = new QHBoxLayout(made.body);
    row->setContentsMargins(24, 8, 24, 24);
    auto* holder = new QWidget(made.body);
    holder->setMaximumWidth(560);
    made.column = new QVBoxLayout(holder);
    made.column->setContentsMargins(0, 0, 0, 0);
    row->addWidget(holder, 1, Qt::AlignTop);
  } else {
    made.column = new QVBoxLayout(made.body);
    made.column->setContentsMargins(24, 8, 24, 24);
    made.column->setSpacing(8);
  }
  scroll->setWidget(made.body);
  layout->addWidget(scroll, 1);
  return made;
}

void replaceImportView(QVBoxLayout* column, QWidget*& current, QWidget* next) {
  if (current != nullptr) {
    current->hide();
    column->removeWidget(current);
    current->setParent(nullptr);
    current->deleteLater();
  }
  current = next;
  column->addWidget(current);
  current->show();
}

void refreshImportDoctorNotice(StateContainer& container, QObject* owner) {
  try {
    std::shared_ptr<DoctorService> doctor = container.read(doctorServiceProvider);
    if (!doctor) return;
    const QPointer<QObject> alive(owner);
    StateContainer* const graph = &container;
    // The audit may end after the owner or the graph has gone.
    (void)publishDoctorNotice(std::move(doctor), [alive, graph, lifetime = container.lifetime()](int count) {
      if (!alive.isNull() && !lifetime.expired()) graph->set(doctorNoticeCountProvider, count);
    });
  } catch (...) {
    // The notice waits for the next audit.
  }
}

}  // namespace pv
