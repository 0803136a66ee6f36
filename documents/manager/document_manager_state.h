// The document manager's values of the state graph: the services it is
// handed, the outcomes of opens that the menu bar turns into a message, the
// unlock dialog or the open-anyway offer, and the override that makes the
// manager the graph's session.
#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "app/state/state_fwd.h"

namespace pv {

class DocumentManager;
struct DocumentManagerServices;

// The application's services by default (interim_services.h); tests replace it.
extern const ComputedProvider<std::shared_ptr<DocumentManagerServices>> documentManagerServicesProvider;
// The default document: "pennyvane.db" in documentSupportFolderProvider.
extern const ComputedProvider<QString> defaultDocumentPathProvider;

// A failure text to show after an open; the menu bar shows it and clears it.
extern const SettableProvider<std::optional<QString>> documentOpenErrorProvider;
// A document that needs its password before it can be opened.
extern const SettableProvider<std::optional<QString>> pendingUnlockPathProvider;
// A document whose lock holder could not be checked.
extern const SettableProvider<std::optional<QString>> pendingLockUncertainPathProvider;
// An existing document file that holds nothing: started as new or restored.
extern const SettableProvider<std::optional<QString>> pendingEmptyDocumentPathProvider;
// A document refused as damaged, with the sentence that says so: offered its
// latest backup when it has one, else the sentence is shown.
struct DamagedDocument {
  QString path;
  QString text;
  friend bool operator==(const DamagedDocument&, const DamagedDocument&) = default;
};
extern const SettableProvider<std::optional<DamagedDocument>> pendingDamagedDocumentProvider;

// Binds documentManagerProvider to the document manager.
[[nodiscard]] Override documentManagerOverride();

// The manager of the container; throws StateError when the container holds
// only the stand-in session.
[[nodiscard]] DocumentManager& documentManagerOf(StateContainer& container);

}  // namespace pv
