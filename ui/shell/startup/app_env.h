// The build's cloud configuration and the check that the cloud project the
// clients were made for is the one this build was configured for.
#pragma once

#include <QString>
#include <QStringList>

namespace pv {

struct CloudConfiguration {
  QString apiKey;
  QString appId;
  QString messagingSenderId;
  QString projectId;
  QString storageBucket;
  QString bundleId;

  // The settings of this build (empty unless the build was given them).
  [[nodiscard]] static CloudConfiguration ofBuild();
  // The names of the settings left empty; the configuration is usable only
  // when there are none.
  [[nodiscard]] QStringList missing() const;
};

class AppEnv {
 public:
  explicit AppEnv(QString expectedProjectId) : expectedProjectId_(std::move(expectedProjectId)) {}

  // Throws StateError when the bound project is not the expected one.
  void assertFirebaseProjectMatches(const QString& boundProjectId) const;

 private:
  QString expectedProjectId_;
};

}  // namespace pv
