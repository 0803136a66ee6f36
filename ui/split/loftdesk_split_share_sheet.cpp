#include "ui/split/loftdesk_split_share_sheet.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "core/future_watch.h"
#include "split/cloud/loftdesk_split_share_service.h"
#include "ui/foundation/design/dialog_placement.h"
#include "ui/foundation/design/inline_messages.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/foundation/platform/secret_clipboard.h"

namespace pv {
namespace {

QLabel* iconLabel(Symbol symbol, const QColor& colour, QWidget* parent) {
  auto* icon = new QLabel(parent);
  icon->setPixmap(symbolIcon(symbol, colour).pixmap(20, 20));
  icon->setAttribute(Qt::WA_TransparentForMouseEvents);
  return icon;
}

// A flat button drawn as a row: person-add icon, the text, a copy icon at
// the end. The text is a plain label, so a name is drawn as written.
QPushButton* inviteRow(const SplitPerson& person, QWidget* parent) {
  const QString text = QStringLiteral("Copy invite for ") + person.name;
  auto* row = new QPushButton(parent);
  row->setObjectName(QStringLiteral("personal-invite-") + person.uid);
  row->setFlat(true);
  row->setAccessibleName(text);
  row->setCursor(Qt::PointingHandCursor);
  const QColor colour = row->palette().color(QPalette::ButtonText);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(8, 6, 8, 6);
  line->addWidget(iconLabel(Symbol::personAdd, colour, row));
  QLabel* label = plainLabel(text, row);
  label->setObjectName(QStringLiteral("personal-invite-text"));
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  line->addWidget(label, 1);
  line->addWidget(iconLabel(Symbol::copy, colour, row));
  row->setMinimumHeight(line->sizeHint().height());
  return row;
}

}  // namespace

std::vector<SplitPerson> LoftdeskSplitShareSheet::shareablePeople(const std::vector<SplitPerson>& people) {
  std::vector<SplitPerson> shareable;
  for (const SplitPerson& person : people) {
    if (!person.deletedAt && !person.isLinkedPeer()) shareable.push_back(person);
  }
  return shareable;
}

LoftdeskSplitShareSheet::LoftdeskSplitShareSheet(SplitShareSheetInputs inputs, QWidget* parent)
    : QDialog(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("split-share-sheet"));
  setWindowTitle(QStringLiteral("Share split"));
  setMaximumWidth(kMaxWidth);
  setModal(true);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 24, 24, 24);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("share-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);

  QLabel* title = plainLabel(QStringLiteral("Split shared \"") + inputs_.groupName + u'"', content);
  title->setObjectName(QStringLiteral("share-title"));
  title->setWordWrap(true);
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  title->setFont(bold);
  column->addWidget(title);

  const std::vector<SplitPerson> shareable = shareablePeople(inputs_.people);
  if (shareable.empty()) {
    QLabel* nobody = plainLabel(QStringLiteral("Add a person to this split to share it with them."), content);
    nobody->setObjectName(QStringLiteral("share-nobody-line"));
    nobody->setWordWrap(true);
    column->addWidget(nobody);
  } else {
    QLabel* heading = plainLabel(QStringLiteral("Personal invites"), content);
    heading->setObjectName(QStringLiteral("share-invites-heading"));
    QFont semiBold = heading->font();
    semiBold.setWeight(QFont::DemiBold);
    heading->setFont(semiBold);
    column->addSpacing(8);
    column->addWidget(heading);
    QLabel* explanation = plainLabel(QStringLiteral("A personal link is one-time and joins whoever opens it as that "
                                                    "person, so their share of the history lines up."),
                                     content);
    explanation->setObjectName(QStringLiteral("share-invites-explanation"));
    explanation->setWordWrap(true);
    explanation->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(explanation);
    for (const SplitPerson& person : shareable) {
      QPushButton* row = inviteRow(person, content);
      connect(row, &QPushButton::clicked, this, [this, person] { copyInvite(person); });
      column->addWidget(row);
    }
    failure_ = new InlineFailure(content);
    failure_->setObjectName(QStringLiteral("share-failure"));
    column->addWidget(failure_);
    confirmation_ = new InlineConfirmation(inputs_.clock, content);
    confirmation_->setObjectName(QStringLiteral("share-confirmation"));
    column->addWidget(confirmation_);
  }
  column->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);

  auto* close = new QPushButton(this);
  close->setObjectName(QStringLiteral("share-close"));
  setLiteralText(*close, QStringLiteral("Close"));
  close->setFlat(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  outer->addWidget(close, 0, Qt::AlignRight);

  content_ = content;
  close_ = close;
  fit();
}

void LoftdeskSplitShareSheet::fit() {
  // Tall enough for what the content shows at the sheet's width; past the
  // cap it scrolls.
  QCoreApplication::sendPostedEvents(content_, QEvent::LayoutRequest);
  const int tall = content_->layout()->heightForWidth(kMaxWidth - 48);
  const int wanted = (tall > 0 ? tall : content_->sizeHint().height()) + close_->sizeHint().height() + 72;
  resize(kMaxWidth, std::min(kMaxHeight, std::max(height(), wanted)));
}

LoftdeskSplitShareSheet::~LoftdeskSplitShareSheet() = default;

QFuture<void> LoftdeskSplitShareSheet::show(QWidget* over, SplitShareSheetInputs inputs) {
  auto* sheet = new LoftdeskSplitShareSheet(std::move(inputs), dialogParent(over));
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  struct Closing {
    QPromise<void> promise;
    bool done = false;
    void finish() {
      if (std::exchange(done, true)) return;
      promise.finish();
    }
  };
  auto closing = std::make_shared<Closing>();
  closing->promise.start();
  QObject::connect(sheet, &QDialog::finished, sheet, [closing] { closing->finish(); });
  QObject::connect(sheet, &QObject::destroyed, [closing] { closing->finish(); });
  sheet->open();
  return closing->promise.future();
}

void LoftdeskSplitShareSheet::copyInvite(const SplitPerson& person) {
  failure_->setMessage(QString());
  confirmation_->setMessage(QString());
  auto found = mintings_.find(person.uid);
  if (found == mintings_.end()) {
    QFuture<SplitShareLink> link = inputs_.service->mintPersonalInvite(inputs_.groupId, person);
    found = mintings_.emplace(person.uid, Minting{std::move(link), ++generations_}).first;
  }
  const Minting minting = found->second;
  QPointer<LoftdeskSplitShareSheet> sheet(this);
  std::shared_ptr<SecretClipboard> clipboard = inputs_.clipboard;
  // The link goes on the clipboard even when the sheet has closed meanwhile;
  // only the words need the sheet.
  whenFinished(minting.link, [sheet, clipboard, minting, person](const QFuture<SplitShareLink>& minted) {
    QFuture<int> copied;
    if (!holdsValue(minted) || !clipboard) {
      copied = QtFuture::makeExceptionalFuture<int>(std::make_exception_ptr(SecretClipboardException()));
    } else {
      try {
        copied = clipboard->copy(minted.result().url);
      } catch (...) {
        copied = QtFuture::makeExceptionalFuture<int>(std::current_exception());
      }
    }
    whenFinished(copied, [sheet, minting, person](const QFuture<int>& done) {
      if (sheet.isNull()) return;
      if (!holdsValue(done)) return sheet->mintingFailed(person.uid, minting.generation);
      sheet->confirmation_->setMessage(QStringLiteral("Invite for ") + person.name + QStringLiteral(" copied."));
      sheet->fit();
    });
  });
}

void LoftdeskSplitShareSheet::mintingFailed(const QString& uid, int generation) {
  // Only the minting that failed is forgotten, not a newer one.
  if (const auto found = mintings_.find(uid); found != mintings_.end() && found->second.generation == generation) {
    mintings_.erase(found);
  }
  failure_->setMessage(QStringLiteral("Could not create that invite."));
  fit();
}

}  // namespace pv
