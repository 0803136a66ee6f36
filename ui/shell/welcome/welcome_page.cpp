#include "ui/shell/welcome/welcome_page.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "core/clock.h"
#include "documents/commands/document_commands.h"
#include "ui/documents/commands/dialog_file_panels.h"
#include "documents/documents_state.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/document_manager_state.h"
#include "ui/foundation/design/brand_mark.h"
#include "documents/recents/recent_documents.h"
#include "app/state/platform_values.h"
#include "app/state/future_value.h"
#include "app/state/state_container.h"
#include "ui/shell/welcome/recent_tile.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

namespace {

// An open outlives the page that started it: what it tells after the page
// (and the container it shows) went is dropped.
OpenCallbacks openCallbacks(StateContainer& container, QObject* page) {
  StateContainer* held = &container;
  const QPointer<QObject> guard(page);
  OpenCallbacks made;
  made.onError = [held, guard](const QString& text) {
    if (guard) held->set(documentOpenErrorProvider, std::optional(text));
  };
  made.onLockUncertain = [held, guard](const QString& path) {
    if (guard) held->set(pendingLockUncertainPathProvider, std::optional(path));
  };
  made.onNeedsPassword = [held, guard](const QString& path) {
    if (guard) held->set(pendingUnlockPathProvider, std::optional(path));
  };
  made.onEmpty = [held, guard](const QString& path) {
    if (guard) held->set(pendingEmptyDocumentPathProvider, std::optional(path));
  };
  made.onDamaged = [held, guard](const QString& path, const QString& text) {
    if (guard) held->set(pendingDamagedDocumentProvider, std::optional(DamagedDocument{path, text}));
  };
  return made;
}

QPushButton* welcomeButton(const QString& text, const QString& name, QWidget* parent) {
  auto* made = new QPushButton(literalText(text), parent);
  made->setObjectName(name);
  return made;
}

}  // namespace

WelcomePage::WelcomePage(StateContainer& container, QWidget* parent, std::shared_ptr<FilePanels> panels,
                         std::shared_ptr<const Clock> clock, std::function<void(QWidget* over)> openImport)
    : QWidget(parent),
      container_(container),
      panels_(std::move(panels)),
      clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()) {
  setObjectName(QStringLiteral("welcomePage"));
  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("welcomeColumn"));
  column->setMaximumWidth(460);
  auto* items = new QVBoxLayout(column);
  items->setSpacing(12);
  items->addWidget(new BrandMark(container.read(assetsFolderProvider), 56, column), 0, Qt::AlignHCenter);
  auto* title = new QLabel(QStringLiteral("Pennyvane Loftdesk"), column);
  title->setObjectName(QStringLiteral("welcomeTitle"));
  QFont larger = title->font();
  larger.setPointSizeF(larger.pointSizeF() * 1.5);
  larger.setBold(true);
  title->setFont(larger);
  items->addWidget(title, 0, Qt::AlignHCenter);
  auto* subtitle = new QLabel(QStringLiteral("No document open"), column);
  subtitle->setObjectName(QStringLiteral("welcomeSubtitle"));
  subtitle->setForegroundRole(QPalette::PlaceholderText);
  items->addWidget(subtitle, 0, Qt::AlignHCenter);

  auto* home = welcomeButton(QStringLiteral("Continue with the default document"),
                             QStringLiteral("welcomeContinueDefault"), column);
  home->setIcon(style()->standardIcon(QStyle::SP_DirHomeIcon));
  home->setDefault(true);
  items->addWidget(home);
  auto* create = welcomeButton(QStringLiteral("New Document…"), QStringLiteral("welcomeNewDocument"), column);
  items->addWidget(create);
  auto* open = welcomeButton(QStringLiteral("Open…"), QStringLiteral("welcomeOpenDocument"), column);
  items->addWidget(open);
  auto* import = welcomeButton(QStringLiteral("Import data…"), QStringLiteral("welcomeImport"), column);
  import->setEnabled(static_cast<bool>(openImport));
  items->addWidget(import);

  StateContainer* held = &container;
  QObject::connect(home, &QPushButton::clicked, this, [held] { documentManagerOf(*held).openHome(); });
  QObject::connect(create, &QPushButton::clicked, this, [this, held] {
    (void)pickNewDocument(documentManagerOf(*held), this->panels(), openCallbacks(*held, this).onError);
  });
  QObject::connect(open, &QPushButton::clicked, this, [this, held] {
    (void)pickOpenDocument(documentManagerOf(*held), this->panels(), openCallbacks(*held, this));
  });
  QObject::connect(import, &QPushButton::clicked, this, [this, openImport = std::move(openImport)] {
    if (openImport) openImport(this);
  });

  recentArea_ = new QWidget(column);
  recentArea_->setObjectName(QStringLiteral("welcomeRecents"));
  auto* recentColumn = new QVBoxLayout(recentArea_);
  recentColumn->setContentsMargins(0, 12, 0, 0);
  auto* heading = new QLabel(QStringLiteral("Recent"), recentArea_);
  heading->setObjectName(QStringLiteral("welcomeRecentHeading"));
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  recentColumn->addWidget(heading);
  recentList_ = new QVBoxLayout;
  recentList_->setSpacing(2);
  recentColumn->addLayout(recentList_);
  recentArea_->hide();
  items->addWidget(recentArea_);

  auto* inner = new QWidget;
  auto* centred = new QVBoxLayout(inner);
  centred->setContentsMargins(32, 32, 32, 32);
  centred->addStretch();
  centred->addWidget(column, 0, Qt::AlignHCenter);
  centred->addStretch();
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("welcomeScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(inner);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->addWidget(scroll);

  container.observe(this, recentDocumentsProvider, [this](const AsyncValue<std::vector<DocumentMeta>>& list) {
    // Until the list has loaded it counts as empty.
    const auto* known = list.dataOrNull();
    recents_ = known != nullptr ? *known : std::vector<DocumentMeta>();
    redrawRecents();
  });
}

WelcomePage::~WelcomePage() = default;

FilePanels& WelcomePage::panels() {
  if (!panels_) panels_ = std::make_shared<DialogFilePanels>(window());
  return *panels_;
}

void WelcomePage::redrawRecents() {
  while (QLayoutItem* item = recentList_->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      // Out of the page now; deleted later since a tile may be in its own handler.
      old->hide();
      old->setParent(nullptr);
      old->deleteLater();
    }
    delete item;
  }
  recentArea_->setVisible(!recents_.empty());
  const QDateTime now = clock_->now();
  StateContainer* held = &container_;
  for (const DocumentMeta& entry : recents_) {
    const QString path = entry.path;
    auto open = [this, held, path] {
      (void)openExistingDocument(documentManagerOf(*held), path, openCallbacks(*held, this));
    };
    auto remove = [held, path] {
      // The list is read again whether or not the edit was written.
      auto* watcher = new QFutureWatcher<void>(QCoreApplication::instance());
      QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher, [held, watcher] {
        rereadRecentDocuments(*held);
        watcher->deleteLater();
      });
      watcher->setFuture(held->read(recentDocumentsStoreProvider)->removeRecentDocument(path));
    };
    recentList_->addWidget(new RecentTile(entry, QFileInfo::exists(path), now, std::move(open), std::move(remove),
                                          recentArea_));
  }
}

}  // namespace pv
