// What the state graph knows of the open document: the document manager's
// session. The manager replaces the session whenever a document is opened,
// created, closed or restored.
#pragma once

#include <QString>

#include <memory>

#include "ui/foundation/state/state_container.h"

namespace pv {

class AppDatabase;

struct DocumentSession {
  std::shared_ptr<AppDatabase> database;  // null before a document is open
  QString path;
  bool closed = false;  // the document was closed: the welcome page shows

  friend bool operator==(const DocumentSession&, const DocumentSession&) = default;
};

// The session as the document manager last set it.
class DocumentSessionController final : public Controller<DocumentSession> {
 public:
  DocumentSession build(Ref&) override { return {}; }
  void setSession(DocumentSession session) { setState(std::move(session)); }
};

}  // namespace pv
