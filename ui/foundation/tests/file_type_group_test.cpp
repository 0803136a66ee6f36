#include "ui/foundation/platform/file_type_group.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

const FileTypeGroup kStatements{QStringLiteral("Bank statements"),
                                {QStringLiteral("qif"), QStringLiteral(".ofx"), QStringLiteral("csv")},
                                QStringList{QStringLiteral("public.comma-separated-values-text"),
                                            QStringLiteral("public.data")}};

TEST(PickerTypeGroup, DropsTheCatchAllIdentifierAndTheExtensionsDots) {
  const FileTypeGroup narrowed = pickerTypeGroup(kStatements);
  EXPECT_EQ(narrowed.label, kStatements.label);
  EXPECT_EQ(narrowed.extensions, (QStringList{QStringLiteral("qif"), QStringLiteral("ofx"), QStringLiteral("csv")}));
  EXPECT_EQ(narrowed.uniformTypeIdentifiers, QStringList{QStringLiteral("public.comma-separated-values-text")});
}

TEST(PickerTypeGroup, LeavesAGroupWithoutTheCatchAllAsItIs) {
  const FileTypeGroup noIdentifiers{QStringLiteral("Files"), {QStringLiteral(".json")}, std::nullopt};
  EXPECT_EQ(pickerTypeGroup(noIdentifiers), noIdentifiers);
  const FileTypeGroup narrow{QStringLiteral("Files"), {QStringLiteral(".json")}, QStringList{QStringLiteral("public.json")}};
  EXPECT_EQ(pickerTypeGroup(narrow), narrow);
}

TEST(FileDialogNameFilter, OffersEachExtensionInBothCases) {
  EXPECT_EQ(fileDialogNameFilter(pickerTypeGroup(kStatements)),
            QStringLiteral("Bank statements (*.qif *.ofx *.csv *.QIF *.OFX *.CSV)"));
  EXPECT_EQ(fileDialogNameFilter({QStringLiteral("Nothing"), {}, std::nullopt}), QStringLiteral("Nothing (*)"));
}

}  // namespace
}  // namespace pv
