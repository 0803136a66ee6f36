#include "ui/import/panels/preview_panel.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

#include "app/state/state_container.h"
#include "core/decimal.h"
#include "import/statements/bank_feed_import_service.h"
#include "ui/foundation/design/busy_bar.h"
#include "ui/foundation/design/design_system.h"
#include "ui/import/panels/import_cards.h"

namespace pv {

namespace {

QString plural(qsizetype n, const char* word) {
  return QString::number(n) + QLatin1String(word) + (n == 1 ? QString() : QStringLiteral("s"));
}

QString moreLine(qsizetype rest) {
  return QStringLiteral("\u2026 and ") + QString::number(rest) + QStringLiteral(" more");
}

QColor positiveColour(const QWidget& widget) {
  const bool dark = widget.palette().color(QPalette::Window).lightness() < 128;
  return financeColors(dark ? Brightness::dark : Brightness::light, false).positive;
}

// Date, payee and amount of one statement transaction.
QWidget* transactionRow(const TransactionInfo& info, const NumberMarks& marks, bool duplicate, const QString& name,
                        QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(name);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  QLabel* date = importText(info.date.toString(QStringLiteral("yyyy-MM-dd")), row);
  date->setObjectName(name + QStringLiteral("-date"));
  QLabel* payee = importText(info.payee.isEmpty() ? QStringLiteral("(no payee)") : info.payee, row);
  payee->setObjectName(name + QStringLiteral("-payee"));
  QLabel* amount = importText(previewAmountText(info.amount, marks), row, duplicate ? -1 : QFont::Bold);
  amount->setObjectName(name + QStringLiteral("-amount"));
  amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  if (duplicate) {
    for (QLabel* muted : {date, payee, amount}) muted->setForegroundRole(QPalette::PlaceholderText);
  } else if (info.amount.isNegative()) {
    amount->setForegroundRole(QPalette::BrightText);
  } else {
    QPalette green = amount->palette();
    green.setColor(QPalette::WindowText, positiveColour(*parent));
    amount->setPalette(green);
  }
  line->addWidget(date);
  line->addWidget(payee, 1);
  line->addWidget(amount);
  return row;
}

}  // namespace

QString previewAmountText(const Decimal& amount, const NumberMarks& marks) {
  QString text = amount.toString();
  const qsizetype point = text.indexOf(u'.');
  if (point >= 0) text.replace(point, 1, marks.decimal);
  return text;
}

PreviewPanel::PreviewPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("import-preview"));
  setProperty("card", true);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(16, 14, 16, 14);
}

void PreviewPanel::setState(bool previewing, const std::optional<QString>& error,
                            const std::optional<BankFeedPreviewResult>& result, const NumberMarks& marks) {
  delete content_;
  content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  layout_->addWidget(content_);
  // Made once the panel may be showing: shown, with all it holds, when
  // filled.
  struct ShownWhenFilled {
    QWidget* content;
    ~ShownWhenFilled() { content->show(); }
  } const shownWhenFilled{content_};

  if (error.has_value()) {
    auto* failure = new ErrorCard(*error, content_);
    failure->setObjectName(QStringLiteral("import-preview-error"));
    column->addWidget(failure);
    return;
  }

  auto* heading = new QHBoxLayout;
  QLabel* title = importText(QStringLiteral("Preview"), content_, QFont::Bold, 1.1);
  title->setObjectName(QStringLiteral("import-preview-title"));
  heading->addWidget(title);
  if (previewing) {
    QWidget* spinner = busyBar(QStringLiteral("import-preview-spinner"), content_);
    spinner->setFixedSize(16, 16);
    heading->addWidget(spinner);
  }
  heading->addStretch(1);
  column->addLayout(heading);

  if (!result.has_value()) {
    QLabel* none = importText(
        previewing ? QStringLiteral("Computing preview\u2026") : QStringLiteral("Choose an account and file to preview."),
        content_);
    none->setObjectName(QStringLiteral("import-preview-none"));
    none->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(none);
    return;
  }

  auto* counts = new QHBoxLayout;
  counts->setSpacing(16);
  QLabel* fresh = importText(QString::number(result->fresh.size()) + QStringLiteral(" new"), content_, QFont::Bold);
  fresh->setObjectName(QStringLiteral("import-preview-new"));
  counts->addWidget(fresh);
  if (!result->duplicates.isEmpty()) {
    QLabel* duplicates = importText(plural(result->duplicates.size(), " duplicate"), content_, QFont::Bold);
    duplicates->setObjectName(QStringLiteral("import-preview-duplicates"));
    counts->addWidget(duplicates);
  }
  if (!result->warnings.isEmpty()) {
    QLabel* skipped = importText(plural(result->warnings.size(), " row") + QStringLiteral(" skipped"), content_,
                                 QFont::Bold);
    skipped->setObjectName(QStringLiteral("import-preview-skipped"));
    skipped->setForegroundRole(QPalette::BrightText);
    counts->addWidget(skipped);
  }
  counts->addStretch(1);
  column->addLayout(counts);
  if (result->fresh.isEmpty() && result->duplicates.isEmpty()) {
    QLabel* empty = importText(result->warnings.isEmpty()
                                   ? QStringLiteral("No transactions were found in this file.")
                                   : QStringLiteral("No transaction in this file could be read."),
                               content_);
    empty->setObjectName(QStringLiteral("import-preview-empty"));
    column->addWidget(empty);
  }

  const auto section = [&](const QString& text, const QString& name) {
    QLabel* label = importText(text, content_, QFont::DemiBold);
    label->setObjectName(name);
    label->setContentsMargins(0, 8, 0, 0);
    column->addWidget(label);
  };
  const auto more = [&](qsizetype rest, const QString& name) {
    if (rest <= 0) return;
    QLabel* label = importText(moreLine(rest), content_);
    label->setObjectName(name);
    label->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(label);
  };

  if (!result->warnings.isEmpty()) {
    section(QStringLiteral("Skipped rows:"), QStringLiteral("import-preview-skipped-heading"));
    const qsizetype listed = std::min<qsizetype>(result->warnings.size(), kSkippedRowsListed);
    for (qsizetype i = 0; i < listed; ++i) {
      QLabel* line = importText(QStringLiteral("\u2022 ") + result->warnings.at(i), content_);
      line->setObjectName(QStringLiteral("import-preview-skipped-") + QString::number(i));
      column->addWidget(line);
    }
    more(result->warnings.size() - listed, QStringLiteral("import-preview-skipped-more"));
  }
  if (!result->shortened.isEmpty()) {
    section(QStringLiteral("Shortened to fit:"), QStringLiteral("import-preview-shortened-heading"));
    const qsizetype listed = std::min<qsizetype>(result->shortened.size(), kSkippedRowsListed);
    for (qsizetype i = 0; i < listed; ++i) {
      QLabel* line = importText(QStringLiteral("\u2022 ") + result->shortened.at(i), content_);
      line->setObjectName(QStringLiteral("import-preview-shortened-") + QString::number(i));
      column->addWidget(line);
    }
    more(result->shortened.size() - listed, QStringLiteral("import-preview-shortened-more"));
  }
  if (!result->duplicates.isEmpty()) {
    section(QStringLiteral("Treated as duplicates (not added):"), QStringLiteral("import-preview-duplicates-heading"));
    const qsizetype listed = std::min<qsizetype>(result->duplicates.size(), kPreviewRowsListed);
    for (qsizetype i = 0; i < listed; ++i) {
      column->addWidget(transactionRow(result->duplicates.at(i).info, marks, true,
                                       QStringLiteral("import-preview-duplicate-") + QString::number(i), content_));
    }
    more(result->duplicates.size() - listed, QStringLiteral("import-preview-duplicates-more"));
  }
  if (!result->fresh.isEmpty()) {
    section(QStringLiteral("Sample rows:"), QStringLiteral("import-preview-sample-heading"));
    const qsizetype listed = std::min<qsizetype>(result->fresh.size(), kPreviewRowsListed);
    for (qsizetype i = 0; i < listed; ++i) {
      column->addWidget(transactionRow(result->fresh.at(i), marks, false,
                                       QStringLiteral("import-preview-sample-") + QString::number(i), content_));
    }
    more(result->fresh.size() - listed, QStringLiteral("import-preview-sample-more"));
  }
}

}  // namespace pv
