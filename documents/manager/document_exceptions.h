// The refusals of the document manager's operations. Each carries the path
// of the document concerned; its text is the type name followed by the path
// in parentheses. describeOpenFailure turns them into sentences.
#pragma once

#include <QString>

#include "core/error.h"

namespace pv {

class DocumentRefusal : public Error {
 public:
  [[nodiscard]] const QString& path() const noexcept { return path_; }

 protected:
  DocumentRefusal(const char* type, QString path);

 private:
  QString path_;
};

// The target of a new document or of a copy is the document open now.
class DocumentIsOpenException final : public DocumentRefusal {
 public:
  explicit DocumentIsOpenException(QString path) : DocumentRefusal("DocumentIsOpenException", std::move(path)) {}
};

// The file to open does not exist.
class DocumentMissingException final : public DocumentRefusal {
 public:
  explicit DocumentMissingException(QString path) : DocumentRefusal("DocumentMissingException", std::move(path)) {}
};

// The document has a key sidecar and no key was given.
class DocumentRequiresPasswordException final : public DocumentRefusal {
 public:
  explicit DocumentRequiresPasswordException(QString path)
      : DocumentRefusal("DocumentRequiresPasswordException", std::move(path)) {}
};

// The document's file exists and holds nothing. Only a file the program
// creates itself is taken as a new document.
class DocumentEmptyException final : public DocumentRefusal {
 public:
  explicit DocumentEmptyException(QString path) : DocumentRefusal("DocumentEmptyException", std::move(path)) {}
};

// The document failed its integrity check.
class DocumentCorruptException final : public DocumentRefusal {
 public:
  explicit DocumentCorruptException(QString path) : DocumentRefusal("DocumentCorruptException", std::move(path)) {}
};

}  // namespace pv
