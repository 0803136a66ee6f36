// The reader of OFX, QFX and OFC statement files, version 1 (SGML) and
// version 2 (XML) alike: one statement per account, in the file's order.
// Pure functions of the text; no input or output; safe on any thread.
#pragma once

#include <QList>
#include <QString>

#include "core/error.h"
#include "import/statements/transaction_info.h"

namespace pv {

// The messages of a file that cannot be read at all.
inline constexpr const char* kOfxNoMarker = "No <OFX> or <OFC> marker found in file";
inline constexpr const char* kOfxXmlParseFailed = "XML parse failed: ";

// One account's statement response.
struct OfxStatement {
  QString accountId;          // ACCTID; empty when the file names none
  QString accountType;        // ACCTTYPE (CHECKING, SAVINGS, ...); empty for credit cards
  bool isCreditCard = false;  // read from a CCSTMTRS rather than a STMTRS
  QList<TransactionInfo> transactions;

  friend bool operator==(const OfxStatement&, const OfxStatement&) = default;
};

struct OfxParseResult {
  QList<OfxStatement> statements;

  // Every statement's transactions, statement after statement.
  [[nodiscard]] QList<TransactionInfo> allTransactions() const;
};

// A file that is no OFX at all, or whose version 2 body is not well-formed
// XML. The message is fit to show.
class OfxFormatException : public Error {
 public:
  explicit OfxFormatException(const QString& message) : Error(message.toStdString()), message_(message) {}

  [[nodiscard]] const QString& message() const noexcept { return message_; }

 private:
  QString message_;
};

// Reads the decoded text of a statement file. A transaction whose date or
// amount does not read is left out and told to onWarning, naming its
// statement, its place in it and the element that did not read. Throws
// OfxFormatException, and nothing else, for a text without an OFX or OFC
// root and for an XML body that is not well-formed.
[[nodiscard]] OfxParseResult parseOfx(const QString& text, const StatementWarning& onWarning = {});

}  // namespace pv
