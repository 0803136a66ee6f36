#include "ui/documents/doctor/doctor_dialog.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <array>

#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/engine/state_error.h"
#include "documents/doctor/doctor_service.h"
#include "documents/doctor/doctor_state.h"
#include "core/pool_task.h"
#include "documents/doctor/internal/blocking_task.h"
#include "ui/foundation/design/friendly_error_view.h"
#include "ui/foundation/design/inline_messages.h"
#include "ui/foundation/design/scrollable_reveal.h"
#include "app/navigation/shell_inputs.h"
#include "app/state/state_container.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int kBodyWidth = 520;
constexpr double kBodyHeightShare = 0.7;

bool isOneTimeNotice(const QString& code) {
  static constexpr std::array<QLatin1StringView, 5> kCodes{"split.signs_corrected"_L1, "securities.sources_corrected"_L1,
                                                           "dates.not_told"_L1, "dates.corrected"_L1,
                                                           "dates.now_kept"_L1};
  return std::find(kCodes.begin(), kCodes.end(), code) != kCodes.end();
}

enum class Mark { error, warning, cleaning, healthy };

// The severity's sign, drawn in one colour.
QPixmap markPixmap(Mark mark, int size) {
  const qreal ratio = qApp->devicePixelRatio();
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  const qreal stroke = s / 12.0;
  const QRectF box(stroke, stroke, s - 2 * stroke, s - 2 * stroke);
  const auto pen = [&](const QColor& colour) {
    painter.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
  };
  switch (mark) {
    case Mark::error:
      pen(QColor(0xC6, 0x28, 0x28));
      painter.drawEllipse(box);
      painter.drawLine(QPointF(s / 2, s * 0.28), QPointF(s / 2, s * 0.56));
      painter.drawPoint(QPointF(s / 2, s * 0.72));
      break;
    case Mark::warning: {
      pen(QColor(0xE6, 0x9F, 0x00));
      QPainterPath triangle;
      triangle.moveTo(s / 2, stroke);
      triangle.lineTo(s - stroke, s - stroke);
      triangle.lineTo(stroke, s - stroke);
      triangle.closeSubpath();
      painter.drawPath(triangle);
      painter.drawLine(QPointF(s / 2, s * 0.4), QPointF(s / 2, s * 0.64));
      painter.drawPoint(QPointF(s / 2, s * 0.8));
      break;
    }
    case Mark::cleaning:
      pen(QColor(0x54, 0x6E, 0x7A));
      // A broom: a handle and its bristles.
      painter.drawLine(QPointF(s * 0.78, s * 0.12), QPointF(s * 0.48, s * 0.52));
      painter.drawLine(QPointF(s * 0.3, s * 0.5), QPointF(s * 0.62, s * 0.66));
      painter.drawLine(QPointF(s * 0.3, s * 0.5), QPointF(s * 0.14, s * 0.86));
      painter.drawLine(QPointF(s * 0.62, s * 0.66), QPointF(s * 0.46, s * 0.9));
      painter.drawLine(QPointF(s * 0.14, s * 0.86), QPointF(s * 0.46, s * 0.9));
      break;
    case Mark::healthy:
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(0x2E, 0x7D, 0x32));
      painter.drawEllipse(box);
      painter.setPen(QPen(Qt::white, stroke * 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.drawPolyline(std::array<QPointF, 3>{QPointF(s * 0.3, s * 0.52), QPointF(s * 0.45, s * 0.67),
                                                  QPointF(s * 0.72, s * 0.37)}
                               .data(),
                           3);
      break;
  }
  return pixmap;
}

QLabel* markLabel(Mark mark, int size, QWidget* parent) {
  auto* label = plainLabel(parent);
  label->setPixmap(markPixmap(mark, size));
  label->setFixedSize(size, size);
  return label;
}

struct SeverityLook {
  FindingSeverity severity;
  const char* heading;
  const char* key;
  Mark mark;
};

constexpr std::array<SeverityLook, 3> kSeverities{{
    {FindingSeverity::corrupt, "Corrupt data", "corrupt", Mark::error},
    {FindingSeverity::inconsistent, "Needs your review", "inconsistent", Mark::warning},
    {FindingSeverity::hygiene, "Hygiene", "hygiene", Mark::cleaning},
}};

}  // namespace

QString doctorActionFailureText(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const RepairBackupFailedException&) {
    return u"No backup of this document could be made, so nothing was repaired. Check that the disk has room "
           u"and try again."_s;
  } catch (...) {
  }
  return classifyFault(error).message();
}

DoctorDialog::DoctorDialog(StateContainer& container, QWidget* parent)
    : QDialog(parent), container_(container), alive_(std::make_shared<bool>(true)) {
  setObjectName(u"doctorDialog"_s);
  setWindowTitle(u"Check Document"_s);
  setModal(true);

  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(u"Check Document"_s, this);
  title->setObjectName(u"doctorTitle"_s);
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
  titleFont.setBold(true);
  title->setFont(titleFont);
  layout->addWidget(title);

  bodyHolder_ = new QVBoxLayout();
  layout->addLayout(bodyHolder_);

  actionFailureLine_ = new InlineFailure(this);
  actionFailureLine_->setObjectName(u"doctorActionFailure"_s);
  layout->addWidget(actionFailureLine_);

  undoRow_ = new QWidget(this);
  undoRow_->setObjectName(u"doctorUndoRow"_s);
  auto* undoLayout = new QHBoxLayout(undoRow_);
  undoLayout->setContentsMargins(0, 0, 0, 0);
  auto* undoText = new QLabel(u"The schedule now uses its formula."_s, undoRow_);
  undoText->setObjectName(u"doctorUndoText"_s);
  undoButton_ = new QPushButton(literalText(u"Undo"_s), undoRow_);
  undoButton_->setObjectName(u"doctorUndo"_s);
  undoButton_->setAutoDefault(false);
  undoLayout->addWidget(undoText, 1);
  undoLayout->addWidget(undoButton_);
  layout->addWidget(undoRow_);
  connect(undoButton_, &QPushButton::clicked, this, [this] { undoFormula(); });

  auto* actions = new QHBoxLayout();
  repairAll_ = new QPushButton(literalText(u"Repair all safe"_s), this);
  repairAll_->setObjectName(u"doctorRepairAllSafe"_s);
  repairAll_->setAutoDefault(false);
  close_ = new QPushButton(literalText(u"Close"_s), this);
  close_->setObjectName(u"doctorClose"_s);
  close_->setDefault(true);
  actions->addWidget(repairAll_);
  actions->addStretch(1);
  actions->addWidget(close_);
  layout->addLayout(actions);

  connect(close_, &QPushButton::clicked, this, &QDialog::accept);
  connect(repairAll_, &QPushButton::clicked, this, [this] {
    if (!shown_) return;
    guarded([report = *shown_](DoctorService& doctor) { return doctor.repairAllSafe(report); });
  });

  render();
  runAudit({});
}

DoctorDialog::~DoctorDialog() { *alive_ = false; }

void DoctorDialog::reject() {
  // Escape closes like "Close", which a running repair disables.
  if (!busy_) QDialog::reject();
}

void DoctorDialog::runAudit(std::function<void()> then) {
  auditing_ = true;
  auditFailure_.reset();
  render();
  QFuture<AuditReport> audit;
  try {
    const std::shared_ptr<DoctorService> doctor = container_.read(doctorServiceProvider);
    if (!doctor) throw StateError("no document is open");
    audit = doctor->runAudit();
  } catch (...) {
    audit = QtFuture::makeExceptionalFuture<AuditReport>(std::current_exception());
  }
  StateContainer* container = &container_;
  whenFinished(audit, [this, alive = alive_, container, then](QFuture<AuditReport> ended) {
    try {
      AuditReport report = ended.result();
      container->set(doctorNoticeCountProvider, static_cast<int>(report.findings.size()));
      if (!*alive) return;
      finishAudit(report, then);
    } catch (...) {
      if (!*alive) return;
      auditing_ = false;
      auditFailure_ = classifyFault(std::current_exception()).message();
      render();
      if (then) then();
    }
  });
}

void DoctorDialog::finishAudit(const AuditReport& report, const std::function<void()>& then) {
  std::vector<AuditFinding> picked;
  for (const AuditFinding& finding : report.findings) {
    if (isOneTimeNotice(finding.code)) picked.push_back(finding);
  }
  AuditReport shown = report;
  for (const auto& [code, notice] : notices_) {
    const auto& noticeCode = code;  // Clang 14 captures no structured binding
    const bool pickedAgain =
        std::any_of(picked.begin(), picked.end(), [&](const AuditFinding& f) { return f.code == noticeCode; });
    if (!pickedAgain) shown.findings.push_back(notice);
  }
  shown_ = std::move(shown);
  auditing_ = false;
  render();
  if (picked.empty()) {
    if (then) then();
    return;
  }
  bool splitSigns = false;
  bool sources = false;
  bool dates = false;
  for (const AuditFinding& notice : picked) {
    notices_.insert_or_assign(notice.code, notice);
    splitSigns = splitSigns || notice.code == "split.signs_corrected"_L1;
    sources = sources || notice.code == "securities.sources_corrected"_L1;
    dates = dates || notice.code.startsWith("dates."_L1);
  }
  const int remaining = static_cast<int>(report.findings.size() - picked.size());
  QFuture<void> marked;
  try {
    const std::shared_ptr<DoctorService> doctor = container_.read(doctorServiceProvider);
    if (!doctor) throw StateError("no document is open");
    QFuture<void> signsMarked = splitSigns ? doctor->markSplitSignsSeen() : QtFuture::makeReadyFuture();
    marked = QtConcurrent::run([signsMarked, doctor, sources, dates]() mutable {
      signsMarked.waitForFinished();
      if (sources) doctor->markSourcesSeen().waitForFinished();
      if (dates) doctor->markDatesSeen().waitForFinished();
    });
  } catch (...) {
    marked = QtFuture::makeExceptionalFuture<void>(std::current_exception());
  }
  StateContainer* container = &container_;
  whenFinished(marked, [this, alive = alive_, container, remaining, then](QFuture<void> ended) {
    try {
      rethrowIfFailed(ended);
      container->set(doctorNoticeCountProvider, remaining);
    } catch (...) {
      if (!*alive) return;
      auditFailure_ = classifyFault(std::current_exception()).message();
      render();
    }
    if (*alive && then) then();
  });
}

void DoctorDialog::useFormula(const AuditFinding& finding) {
  auto kept = std::make_shared<std::optional<FormulaUndo>>();
  guarded(
      [finding, kept](DoctorService& doctor) {
        QFuture<std::optional<FormulaUndo>> used = doctor.useFormula(finding);
        return runOnPool<void>([used, kept]() mutable { *kept = used.result(); });
      },
      [this, kept] { undo_ = *kept; });
}

void DoctorDialog::undoFormula() {
  if (!undo_) return;
  guarded([undo = *undo_](DoctorService& doctor) {
    QFuture<bool> undone = doctor.undoFormula(undo);
    // Only the renewed audit tells what the undo did.
    return runOnPool<void>([undone]() mutable { (void)undone.result(); });
  });
}

void DoctorDialog::guarded(std::function<QFuture<void>(DoctorService&)> action, std::function<void()> succeeded) {
  busy_ = true;
  actionFailure_.reset();
  undo_.reset();
  render();
  QFuture<void> done;
  try {
    const std::shared_ptr<DoctorService> doctor = container_.read(doctorServiceProvider);
    if (!doctor) throw StateError("no document is open");
    done = action(*doctor);
  } catch (...) {
    done = QtFuture::makeExceptionalFuture<void>(std::current_exception());
  }
  whenFinished(done, [this, alive = alive_, succeeded](QFuture<void> ended) {
    if (!*alive) return;
    try {
      rethrowIfFailed(ended);
    } catch (...) {
      // The repair rolled back: the report from before stays.
      actionFailure_ = doctorActionFailureText(std::current_exception());
      busy_ = false;
      render();
      return;
    }
    runAudit([this, succeeded] {
      if (succeeded) succeeded();
      busy_ = false;
      render();
    });
  });
}

void DoctorDialog::render() {
  if (body_ != nullptr) {
    // Out of the dialog at once; deleted later, as a button in it may be
    // the one being clicked.
    bodyHolder_->removeWidget(body_);
    body_->hide();
    body_->setParent(nullptr);
    body_->deleteLater();
  }
  body_ = buildBody();
  bodyHolder_->addWidget(body_);

  actionFailureLine_->setMessage(actionFailure_.value_or(QString()));
  const bool anySafe = shown_ && !auditing_ && !auditFailure_ &&
                       std::any_of(shown_->findings.begin(), shown_->findings.end(), &DoctorService::isSafelyRepairable);
  repairAll_->setVisible(anySafe);
  repairAll_->setEnabled(!busy_);
  undoRow_->setVisible(undo_.has_value());
  undoButton_->setEnabled(!busy_);
  close_->setEnabled(!busy_);
}

QWidget* DoctorDialog::buildBody() {
  auto* body = new QWidget(this);
  body->setObjectName(u"doctorBody"_s);
  body->setFixedWidth(kBodyWidth);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  if (auditing_) {
    auto* box = new QWidget(body);
    box->setFixedHeight(120);
    auto* centred = new QHBoxLayout(box);
    auto* progress = new QProgressBar(box);
    progress->setObjectName(u"doctorProgress"_s);
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(160);
    centred->addWidget(progress, 0, Qt::AlignCenter);
    layout->addWidget(box);
  } else if (auditFailure_) {
    auto* failure = new FriendlyErrorView(FriendlyErrorParts{.message = *auditFailure_, .compact = true}, body);
    failure->setObjectName(u"doctorAuditFailure"_s);
    layout->addWidget(failure);
  } else if (shown_ && shown_->isClean()) {
    auto* healthy = new QWidget(body);
    healthy->setObjectName(u"doctorHealthy"_s);
    auto* column = new QVBoxLayout(healthy);
    column->addWidget(markLabel(Mark::healthy, 48, healthy), 0, Qt::AlignHCenter);
    auto* text = new QLabel(u"No issues found \u2014 this document looks healthy."_s, healthy);
    text->setObjectName(u"doctorHealthyText"_s);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    layout->addWidget(healthy);
  } else if (shown_) {
    auto* scroll = new ScrollableReveal(body);
    scroll->setObjectName(u"doctorFindings"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(buildFindings());
    const QWidget* window = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    const int available = window != nullptr                ? window->height()
                          : QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry().height()
                                                          : 800;
    scroll->setMaximumHeight(static_cast<int>(available * kBodyHeightShare));
    // Tall enough for the wrapped findings, up to the limit.
    const QWidget* list = scroll->widget();
    const int wanted = list->hasHeightForWidth() ? list->heightForWidth(kBodyWidth) : list->sizeHint().height();
    scroll->setMinimumHeight(std::min(wanted, scroll->maximumHeight()));
    layout->addWidget(scroll);
  }
  return body;
}

QWidget* DoctorDialog::buildFindings() {
  auto* list = new QWidget();
  auto* layout = new QVBoxLayout(list);
  for (const SeverityLook& look : kSeverities) {
    std::vector<const AuditFinding*> findings;
    for (const AuditFinding& f : shown_->findings) {
      if (f.severity == look.severity) findings.push_back(&f);
    }
    if (findings.empty()) continue;
    auto* heading = plainLabel(QString::fromLatin1(look.heading), list);
    heading->setObjectName(u"doctorSection_"_s + QString::fromLatin1(look.key));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    for (const AuditFinding* finding : findings) {
      auto* tile = new QFrame(list);
      tile->setObjectName(u"doctorFinding"_s);
      tile->setProperty("findingCode", finding->code);
      tile->setFrameShape(QFrame::StyledPanel);
      auto* row = new QHBoxLayout(tile);
      row->addWidget(markLabel(look.mark, 20, tile), 0, Qt::AlignTop);
      auto* texts = new QVBoxLayout();
      auto* message = plainLabel(finding->message, tile);
      message->setObjectName(u"findingMessage"_s);
      message->setWordWrap(true);
      auto* code = plainLabel(finding->code, tile);
      code->setObjectName(u"findingCode"_s);
      QFont small = code->font();
      small.setPointSizeF(small.pointSizeF() * 0.85);
      code->setFont(small);
      code->setForegroundRole(QPalette::PlaceholderText);
      texts->addWidget(message);
      texts->addWidget(code);
      row->addLayout(texts, 1);
      if (finding->formulaOffer) {
        auto* use = new QPushButton(literalText(u"Use the formula"_s), tile);
        use->setObjectName(u"findingUseFormula"_s);
        use->setAutoDefault(false);
        use->setEnabled(!busy_);
        connect(use, &QPushButton::clicked, this, [this, f = *finding] { useFormula(f); });
        row->addWidget(use, 0, Qt::AlignVCenter);
      } else if (DoctorService::isSafelyRepairable(*finding)) {
        auto* repair = new QPushButton(literalText(u"Repair"_s), tile);
        repair->setObjectName(u"findingRepair"_s);
        repair->setAutoDefault(false);
        repair->setEnabled(!busy_);
        connect(repair, &QPushButton::clicked, this, [this, f = *finding] {
          guarded([f](DoctorService& doctor) { return doctor.repairOne(f); });
        });
        row->addWidget(repair, 0, Qt::AlignVCenter);
      }
      layout->addWidget(tile);
    }
  }
  layout->addStretch(1);
  return list;
}

QFuture<void> showDoctorDialog(QWidget* context, StateContainer& container) {
  auto closed = std::make_shared<QPromise<void>>();
  closed->start();
  QFuture<void> future = closed->future();
  auto* dialog = new DoctorDialog(container, context);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, dialog, [closed] { closed->finish(); });
  dialog->open();
  return future;
}

}  // namespace pv
