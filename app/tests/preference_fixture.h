// A state container whose preference files live in a temporary folder.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "app/state/state_container.h"
#include "core/tests/test_application.h"
#include "app/preferences/preference_file.h"

namespace pv::testsupport {

class PreferenceFolder {
 public:
  PreferenceFolder() { ensureApplication(); }

  [[nodiscard]] QString path() const { return dir_.path(); }
  [[nodiscard]] QString file(const char* name) const { return QDir(dir_.path()).filePath(QString::fromLatin1(name)); }
  void put(const char* name, const QByteArray& content) const {
    QFile out(file(name));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(content);
  }
  [[nodiscard]] QByteArray content(const char* name) const {
    QFile in(file(name));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<none>");
  }
  // The container's overrides that point its preference files here.
  [[nodiscard]] Override folderOverride() const {
    return Override::of(preferenceFolderProvider,
                        ComputedProvider<QString>(QStringLiteral("preferenceFolderProvider"),
                                                  [folder = path()](Ref&) { return folder; }));
  }
  [[nodiscard]] std::unique_ptr<StateContainer> container(std::vector<Override> more = {}) const {
    more.push_back(folderOverride());
    return std::make_unique<StateContainer>(std::move(more));
  }

 private:
  QTemporaryDir dir_;
};

}  // namespace pv::testsupport
