#include "app/platform/launch_url.h"

#include <QFileInfo>
#include <QProcess>
#include <QPromise>
#include <QUrl>

#include <memory>

namespace pv {
namespace {

bool isWebOrMail(const QString& target) {
  const QUrl url(target, QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
  if (scheme == QLatin1String("mailto")) return !url.path().isEmpty() && !url.path().startsWith(u'-');
  return false;
}

bool isPlainFile(const QString& target) {
  if (!target.startsWith(u'/')) return false;
  const QFileInfo named(target);
  if (!named.exists()) return false;
  // Judge what a link points at, as the opener will.
  const QFileInfo file(named.canonicalFilePath());
  if (file.isDir()) return true;
  if (!file.isFile() || file.isExecutable()) return false;
  return file.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) != 0 &&
         named.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) != 0;
}

}  // namespace

bool mayLaunch(const QString& target) { return isWebOrMail(target) || isPlainFile(target); }

QFuture<bool> launchUrlReportingFailure(const QString& target, const QString& opener) {
  if (!mayLaunch(target)) return QtFuture::makeReadyFuture(false);
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  QFuture<bool> result = promise->future();
  auto* process = new QProcess();
  process->setProgram(opener);
  process->setArguments({target});
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  auto settle = [process, promise](bool accepted) {
    if (promise->future().isFinished()) return;
    promise->addResult(accepted);
    promise->finish();
    process->deleteLater();
  };
  QObject::connect(process, &QProcess::finished, process, [settle](int code, QProcess::ExitStatus status) {
    settle(status == QProcess::NormalExit && code == 0);
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [settle](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) settle(false);
  });
  process->start();
  return result;
}

QFuture<void> launchUrl(const QString& target, const QString& opener) {
  return QFuture<void>(launchUrlReportingFailure(target, opener));
}

}  // namespace pv
