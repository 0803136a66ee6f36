// The template half of dialog_parts.h.
#pragma once

#include <QDialog>
#include <QPromise>

#include <memory>

namespace pv {

template <class T>
QFuture<T> openForAnswer(QDialog* dialog, std::function<T()> answer, T gone) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  const auto settle = [promise](T value) {
    if (promise->future().isFinished()) return;
    promise->addResult(std::move(value));
    promise->finish();
  };
  QObject::connect(dialog, &QDialog::finished, dialog, [settle, answer = std::move(answer)](int) { settle(answer()); });
  QObject::connect(dialog, &QObject::destroyed, [settle, gone] { settle(gone); });
  dialog->open();
  return promise->future();
}

}  // namespace pv
