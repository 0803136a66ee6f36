// What the state graph knows of the open document: the document manager's
// session. The manager (documents/manager) replaces the session whenever a
// document is opened, created, closed or restored; start-up binds it in
// place of the stand-in below.
#pragma once

#include <QString>

#include <memory>

#include "app/state/state_container.h"

namespace pv {

class AppDatabase;

struct DocumentSession {
  std::shared_ptr<AppDatabase> database;  // null before a document is open
  QString path;         // empty for the default document
  bool closed = false;  // the document was closed: the welcome page shows
  QString name = QString();  // the name shown: the file name without extension

  friend bool operator==(const DocumentSession&, const DocumentSession&) = default;
};

// The base the graph watches. Alone it is a stand-in that holds whatever
// session it is given (graphs without documents, tests); the document
// manager derives from it and sets sessions only through its operations.
class DocumentSessionController : public Controller<DocumentSession> {
 public:
  DocumentSession build(Ref&) override { return {}; }
  void setSession(DocumentSession session) { setState(std::move(session)); }
};

}  // namespace pv
