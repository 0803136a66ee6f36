#include "ui/cloud/parts/code_entry.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/cloud/parts/text_lines.h"

namespace pv {

ScanChoiceBlock::ScanChoiceBlock(const ScanChoice& choice, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(choice.spacing);
  QLabel* note = smallLine(choice.note, choice.noteName, this);
  scan_ = new QPushButton(QStringLiteral("Scan the code"), this);
  scan_->setObjectName(QString::fromLatin1(choice.buttonName));
  scan_->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  scan_->setAutoDefault(false);
  if (!choice.buttonFirst) column->addWidget(note);
  column->addWidget(scan_, 0, Qt::AlignLeft);
  if (choice.buttonFirst) column->addWidget(note);
  column->addWidget(choice.leadInBody ? bodyLine(choice.lead, choice.leadName, this)
                                      : smallLine(choice.lead, choice.leadName, this));
}

}  // namespace pv
