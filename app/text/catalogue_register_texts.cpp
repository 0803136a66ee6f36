#include "app/text/catalogue_register_texts.h"

#include "app/text/app_localizations.h"

namespace pv {

QString CatalogueRegisterTexts::transferFrom(const QString& account) const {
  return catalogue_.registerTransferFrom(account);
}

QString CatalogueRegisterTexts::transferTo(const QString& account) const {
  return catalogue_.registerTransferTo(account);
}

QString CatalogueRegisterTexts::splitLineTransfer(const QString& account) const {
  return catalogue_.registerSplitLineTransfer(account);
}

}  // namespace pv
