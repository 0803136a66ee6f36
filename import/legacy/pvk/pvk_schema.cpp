#include "import/legacy/pvk/pvk_schema.h"

#include <algorithm>

namespace pv {

namespace {

// clang-format off
constexpr PvkField kFields1[] = {
    {"id", PvkType::id},
    {"name", PvkType::str},
    {"initialBalance", PvkType::dbl},
    {"groupId", PvkType::id},
    {"bankId", PvkType::id},
    {"number", PvkType::str},
    {"comment", PvkType::str},
    {"closed", PvkType::boolean}};
constexpr PvkField kFields2[] = {
    {"currencyId", PvkType::id}};
constexpr PvkField kFields3[] = {
    {"hideReconciled", PvkType::boolean}};
constexpr PvkField kFields4[] = {
    {"directConnectEnabled", PvkType::boolean},
    {"fipId", PvkType::u32},
    {"userId(hex-encoded str)", PvkType::str, {}, {}, true},
    {"password(hex-encoded str)", PvkType::str, {}, {}, true}};
constexpr PvkField kFields5[] = {
    {"ofxAppId", PvkType::u32}};
constexpr PvkField kFields6[] = {
    {"limit", PvkType::dbl},
    {"apr", PvkType::dbl}};
constexpr PvkField kFields7[] = {
    {"syncEnabled", PvkType::boolean}};
constexpr PvkVariant kVariants8[] = {{"base", kFields1}, {"2", kFields2}, {"3", kFields3}, {"4", kFields4}, {"5", kFields5}, {"6", kFields6}, {"7", kFields7}};
constexpr PvkField kFields9[] = {
    {"id", PvkType::id},
    {"name", PvkType::str}};
constexpr PvkVariant kVariants10[] = {{"base", kFields9}};
constexpr PvkField kFields11[] = {
    {"id", PvkType::id},
    {"name", PvkType::str},
    {"webAddress", PvkType::str},
    {"address", PvkType::str},
    {"comment", PvkType::str}};
constexpr PvkField kFields12[] = {
    {"bankNumber", PvkType::str},
    {"swiftCode", PvkType::str},
    {"transferCode", PvkType::str}};
constexpr PvkField kFields13[] = {
    {"phone", PvkType::str},
    {"fipId", PvkType::u32}};
constexpr PvkVariant kVariants14[] = {{"base", kFields11}, {"2", kFields12}, {"3", kFields13}};
constexpr PvkField kFields15[] = {
    {"id", PvkType::id},
    {"fullName", PvkType::str},
    {"comment", PvkType::str}};
constexpr PvkField kFields16[] = {
    {"budgetLimit", PvkType::dbl}};
constexpr PvkField kFields17[] = {
    {"vat", PvkType::dbl},
    {"code", PvkType::str}};
constexpr PvkField kFields18[] = {
    {"budgetPeriod", PvkType::i32},
    {"budgetForSubcategories", PvkType::boolean}};
constexpr PvkVariant kVariants19[] = {{"base", kFields15}, {"2", kFields16}, {"3", kFields17}, {"4", kFields18}};
constexpr PvkField kFields20[] = {
    {"id", PvkType::id},
    {"name", PvkType::str},
    {"street(address.street)", PvkType::str},
    {"comment", PvkType::str}};
constexpr PvkField kFields21[] = {
    {"address.street", PvkType::str},
    {"address.city", PvkType::str},
    {"address.state", PvkType::str},
    {"address.zip", PvkType::str},
    {"address.country", PvkType::str},
    {"address.homePhone", PvkType::str},
    {"address.workPhone", PvkType::str},
    {"address.mobilePhone", PvkType::str},
    {"address.fax", PvkType::str},
    {"address.pager", PvkType::str},
    {"address.email", PvkType::str},
    {"address.webSite", PvkType::str},
    {"address.comment", PvkType::str}};
constexpr PvkField kFields22[] = {
    {"state", PvkType::i32}};
constexpr PvkVariant kVariants23[] = {{"base", kFields20}, {"2", kFields21}, {"3", kFields22}};
constexpr PvkField kFields24[] = {
    {"categoryId", PvkType::id},
    {"amount", PvkType::dbl}};
constexpr PvkField kFields25[] = {
    {"id", PvkType::id},
    {"number", PvkType::str},
    {"date(ctime)", PvkType::ctime},
    {"payeeId", PvkType::id},
    {"categoryId", PvkType::id},
    {"accountId", PvkType::id},
    {"transferAccountId", PvkType::id},
    {"amount", PvkType::dbl},
    {"status", PvkType::i32},
    {"type", PvkType::i32},
    {"comment", PvkType::str},
    {"splits", PvkType::list, kFields24}};
constexpr PvkField kFields26[] = {
    {"transferAmount", PvkType::dbl}};
constexpr PvkField kFields27[] = {
    {"extType", PvkType::i32},
    {"ext", PvkType::extIfInvestment}};
constexpr PvkField kFields28[] = {
    {"comment", PvkType::str}};
constexpr PvkField kFields29[] = {
    {"splits", PvkType::each, kFields28}};
constexpr PvkField kFields30[] = {
    {"transferAccountId", PvkType::id},
    {"transferAmount", PvkType::dbl}};
constexpr PvkField kFields31[] = {
    {"splits", PvkType::each, kFields30}};
constexpr PvkField kFields32[] = {
    {"transferStatus", PvkType::i32}};
constexpr PvkField kFields33[] = {
    {"transferStatus", PvkType::i32}};
constexpr PvkField kFields34[] = {
    {"splits", PvkType::each, kFields33}};
constexpr PvkField kFields35[] = {
    {"date", PvkType::date32}};
constexpr PvkField kFields36[] = {
    {"transferNumber", PvkType::str}};
constexpr PvkField kFields37[] = {
    {"link", PvkType::str}};
constexpr PvkField kFields38[] = {
    {"tagIds", PvkType::idList},
    {"links", PvkType::list, kFields37}};
constexpr PvkField kFields39[] = {
    {"expression", PvkType::str},
    {"transferExpression", PvkType::str}};
constexpr PvkField kFields40[] = {
    {"expression", PvkType::str},
    {"transferExpression", PvkType::str},
    {"splits", PvkType::each, kFields39}};
constexpr PvkField kFields41[] = {
    {"fitId(read, then discarded)", PvkType::str, {}, {}, true}};
constexpr PvkField kFields42[] = {
    {"receiptUrls", PvkType::str}};
constexpr PvkField kFields43[] = {
    {"receiptId", PvkType::str}};
constexpr PvkVariant kVariants44[] = {{"base", kFields25}, {"2", kFields26}, {"3", kFields27}, {"4", kFields29}, {"5", kFields31}, {"6", kFields32}, {"7", kFields34}, {"8", kFields35}, {"9", kFields36}, {"10", kFields38}, {"11", kFields40}, {"12", kFields41}, {"13", kFields42}, {"14", kFields43}};
constexpr PvkField kFields45[] = {
    {"id", PvkType::id},
    {"nextDate(ctime)", PvkType::ctime},
    {"frequency", PvkType::i32},
    {"txn", PvkType::txnBase}};
constexpr PvkField kFields46[] = {
    {"automatic", PvkType::boolean}};
constexpr std::string_view kVariants47[] = {"2", "3"};
constexpr PvkField kFields48[] = {
    {"txn", PvkType::txnPass, {}, kVariants47}};
constexpr PvkField kFields49[] = {
    {"numberOfPayments", PvkType::i32}};
constexpr std::string_view kVariants50[] = {"4", "5"};
constexpr PvkField kFields51[] = {
    {"txn", PvkType::txnPass, {}, kVariants50}};
constexpr std::string_view kVariants52[] = {"6"};
constexpr PvkField kFields53[] = {
    {"txn", PvkType::txnPass, {}, kVariants52}};
constexpr std::string_view kVariants54[] = {"7"};
constexpr PvkField kFields55[] = {
    {"txn", PvkType::txnPass, {}, kVariants54}};
constexpr std::string_view kVariants56[] = {"8"};
constexpr PvkField kFields57[] = {
    {"txn", PvkType::txnPass, {}, kVariants56},
    {"nextDate", PvkType::date32}};
constexpr std::string_view kVariants58[] = {"9"};
constexpr PvkField kFields59[] = {
    {"txn", PvkType::txnPass, {}, kVariants58}};
constexpr std::string_view kVariants60[] = {"10"};
constexpr PvkField kFields61[] = {
    {"txn", PvkType::txnPass, {}, kVariants60}};
constexpr std::string_view kVariants62[] = {"11"};
constexpr PvkField kFields63[] = {
    {"txn", PvkType::txnPass, {}, kVariants62}};
constexpr PvkVariant kVariants64[] = {{"base", kFields45}, {"2", kFields46}, {"3", kFields48}, {"4", kFields49}, {"5", kFields51}, {"6", kFields53}, {"7", kFields55}, {"8", kFields57}, {"9", kFields59}, {"10", kFields61}, {"11", kFields63}};
constexpr PvkField kFields65[] = {
    {"price", PvkType::dbl},
    {"date(ctime)", PvkType::ctime}};
constexpr PvkField kFields66[] = {
    {"id", PvkType::id},
    {"symbol", PvkType::str},
    {"name", PvkType::str},
    {"comment", PvkType::str},
    {"prices", PvkType::list, kFields65}};
constexpr PvkField kFields67[] = {
    {"currencyId", PvkType::id}};
constexpr PvkField kFields68[] = {
    {"date", PvkType::date32}};
constexpr PvkField kFields69[] = {
    {"prices", PvkType::each, kFields68}};
constexpr PvkField kFields70[] = {
    {"extractor", PvkType::str}};
constexpr PvkField kFields71[] = {
    {"divideBy100", PvkType::boolean}};
constexpr PvkField kFields72[] = {
    {"autoDownloadEnabled", PvkType::boolean}};
constexpr PvkField kFields73[] = {
    {"type", PvkType::i32}};
constexpr PvkField kFields74[] = {
    {"change", PvkType::dbl},
    {"open", PvkType::dbl},
    {"volume", PvkType::dbl},
    {"pe", PvkType::dbl},
    {"eps", PvkType::dbl},
    {"divYield", PvkType::dbl},
    {"week52Low", PvkType::dbl},
    {"week52High", PvkType::dbl}};
constexpr PvkField kFields75[] = {
    {"prices", PvkType::each, kFields74}};
constexpr PvkVariant kVariants76[] = {{"base", kFields66}, {"2", kFields67}, {"3", kFields69}, {"4", kFields70}, {"5", kFields71}, {"6", kFields72}, {"7", kFields73}, {"8", kFields75}};
constexpr PvkField kFields77[] = {
    {"id", PvkType::id},
    {"reportType", PvkType::i32},
    {"name", PvkType::str},
    {"comment", PvkType::str},
    {"useDateFilter", PvkType::boolean},
    {"periodStart(ctime)", PvkType::ctime},
    {"periodEnd(ctime)", PvkType::ctime},
    {"useAccountsFilter", PvkType::boolean},
    {"accountIds", PvkType::idList},
    {"useCategoriesFilter", PvkType::boolean},
    {"categoryIds", PvkType::idList},
    {"usePayeesFilter", PvkType::boolean},
    {"payeeIds", PvkType::idList}};
constexpr PvkField kFields78[] = {
    {"includeTransfers", PvkType::boolean}};
constexpr PvkField kFields79[] = {
    {"period.type", PvkType::i32},
    {"period.start(ctime)", PvkType::ctime},
    {"period.end(ctime)", PvkType::ctime}};
constexpr PvkField kFields80[] = {
    {"period.start", PvkType::date32},
    {"period.end", PvkType::date32}};
constexpr PvkField kFields81[] = {
    {"s", PvkType::str}};
constexpr PvkField kFields82[] = {
    {"includeClosedAccounts", PvkType::boolean},
    {"useInvestmentsFilter", PvkType::boolean},
    {"investmentIds", PvkType::idList},
    {"useTagsFilter", PvkType::boolean},
    {"deprecatedStringList", PvkType::list, kFields81},
    {"useTextFilter", PvkType::boolean},
    {"text", PvkType::str}};
constexpr PvkField kFields83[] = {
    {"tagIds", PvkType::idList}};
constexpr PvkField kFields84[] = {
    {"showSubTotals", PvkType::boolean}};
constexpr PvkField kFields85[] = {
    {"hideZeroRows", PvkType::boolean}};
constexpr PvkVariant kVariants86[] = {{"base", kFields77}, {"2", kFields78}, {"3", kFields79}, {"4", kFields80}, {"5", kFields82}, {"6", kFields83}, {"7", kFields84}, {"8", kFields85}};
constexpr PvkField kFields87[] = {
    {"id", PvkType::id},
    {"searchString", PvkType::str},
    {"deprecatedPayeeId", PvkType::id},
    {"deprecatedCategoryId", PvkType::id}};
constexpr PvkField kFields88[] = {
    {"payee", PvkType::str},
    {"category", PvkType::str}};
constexpr PvkVariant kVariants89[] = {{"base", kFields87}, {"2", kFields88}};
constexpr PvkField kFields90[] = {
    {"id", PvkType::id},
    {"name", PvkType::str},
    {"color", PvkType::u32}};
constexpr PvkVariant kVariants91[] = {{"base", kFields90}};
constexpr PvkField kFields92[] = {
    {"id", PvkType::i32},
    {"name", PvkType::str}};
constexpr PvkVariant kVariants93[] = {{"base", kFields92}};
constexpr PvkField kFields94[] = {
    {"id", PvkType::id},
    {"flags", PvkType::u32},
    {"raw", PvkType::str}};
constexpr PvkVariant kVariants95[] = {{"base", kFields94}};
constexpr PvkField kFields96[] = {
    {"password(hex-encoded str)", PvkType::str, {}, {}, true}};
constexpr PvkField kFields97[] = {
    {"homeAccountId", PvkType::id}};
constexpr PvkField kFields98[] = {
    {"currencyId", PvkType::id}};
constexpr PvkField kFields99[] = {
    {"lastBackupDate(ctime)", PvkType::ctime},
    {"backupFrequency", PvkType::i32},
    {"backupDirectory", PvkType::str}};
constexpr PvkField kFields100[] = {
    {"automaticBackup", PvkType::boolean}};
constexpr PvkField kFields101[] = {
    {"backupIsEnabled", PvkType::boolean}};
constexpr PvkField kFields102[] = {
    {"lastBackupDate", PvkType::date32}};
constexpr PvkField kFields103[] = {
    {"addDateToBackupFile", PvkType::boolean},
    {"numberOfBackupFiles", PvkType::u32}};
constexpr PvkField kFields104[] = {
    {"homeScreen", PvkType::i32}};
constexpr PvkField kFields105[] = {
    {"fiscalYearMonth", PvkType::i32},
    {"fiscalYearDay", PvkType::i32}};
constexpr PvkField kFields106[] = {
    {"onlineSyncEnabled", PvkType::boolean},
    {"onlineLogin", PvkType::str, {}, {}, true},
    {"onlinePassword", PvkType::str, {}, {}, true}};
constexpr PvkField kFields107[] = {
    {"pvoFlags", PvkType::u32}};
constexpr PvkField kFields108[] = {
    {"finnHubApiKey", PvkType::str, {}, {}, true},
    {"alphaVantageApiKey", PvkType::str, {}, {}, true}};
constexpr PvkField kFields109[] = {
    {"date(ctime)", PvkType::ctime},
    {"frequency", PvkType::i32}};
constexpr PvkField kFields110[] = {
    {"month", PvkType::i32},
    {"year", PvkType::i32},
    {"categoryId", PvkType::id},
    {"limit", PvkType::dbl}};
constexpr PvkField kFields111[] = {
    {"limits", PvkType::list, kFields110}};
constexpr PvkField kFields112[] = {
    {"documentVersion", PvkType::str}};
constexpr PvkField kFields113[] = {
    {"tickerProviderConfiguration", PvkType::str}};
constexpr PvkField kFields114[] = {
    {"pvoGuid", PvkType::str, {}, {}, true},
    {"pvoLastSyncTime", PvkType::u32, {}, {}, true},
    {"pvoLastSyncHint", PvkType::u32, {}, {}, true}};
constexpr PvkField kFields115[] = {
    {"pvoFlags(old layout)", PvkType::u32, {}, {}, true},
    {"pvoGuid(old, 16 raw bytes)", PvkType::guid, {}, {}, true},
    {"pvoLastSyncTime", PvkType::u32, {}, {}, true},
    {"pvoLastSyncHint", PvkType::u32, {}, {}, true}};
constexpr PvkField kFields116[] = {
    {"sourceCurrencyId", PvkType::id},
    {"targetCurrencyId", PvkType::id},
    {"rate", PvkType::dbl},
    {"date(ctime)", PvkType::ctime},
    {"compatFlag(always false)", PvkType::boolean}};
constexpr PvkField kFields117[] = {
    {"date", PvkType::date32}};
constexpr PvkField kFields118[] = {
    {"type", PvkType::i32},
    {"investmentId", PvkType::id},
    {"count", PvkType::dbl},
    {"price", PvkType::dbl},
    {"commission", PvkType::dbl},
    {"dividend", PvkType::dbl}};
constexpr PvkField kFields119[] = {
    {"uid", PvkType::guid},
    {"version", PvkType::u32}};
constexpr PvkField kFields120[] = {
    {"versionUid", PvkType::guid}};
constexpr PvkStep kSteps121[] = {{PvkStepKind::collection, "Account", "base"}, {PvkStepKind::collection, "Bank", "base"}, {PvkStepKind::collection, "Category", "base"}, {PvkStepKind::collection, "Payee", "base"}, {PvkStepKind::collection, "Transaction", "base"}, {PvkStepKind::collection, "Bill", "base"}};
constexpr PvkStep kSteps122[] = {{PvkStepKind::single, "user.password"}};
constexpr PvkStep kSteps123[] = {{PvkStepKind::collection, "AccountGroup", "base"}};
constexpr PvkStep kSteps124[] = {{PvkStepKind::single, "user.homeAccount"}};
constexpr PvkStep kSteps125[] = {{PvkStepKind::single, "user.currency"}, {PvkStepKind::collection, "Account", "2"}, {PvkStepKind::collection, "Transaction", "2"}, {PvkStepKind::rates, "ExchangeRate", "base"}};
constexpr PvkStep kSteps126[] = {{PvkStepKind::single, "user.backup1"}};
constexpr PvkStep kSteps127[] = {{PvkStepKind::single, "budget.deprecated"}, {PvkStepKind::collection, "Category", "2"}};
constexpr PvkStep kSteps128[] = {{PvkStepKind::collection, "Account", "3"}};
constexpr PvkStep kSteps129[] = {{PvkStepKind::collection, "Bill", "2"}};
constexpr PvkStep kSteps130[] = {{PvkStepKind::collection, "Investment", "base"}};
constexpr PvkStep kSteps131[] = {{PvkStepKind::collection, "Transaction", "3"}};
constexpr PvkStep kSteps132[] = {{PvkStepKind::collection, "Bank", "2"}, {PvkStepKind::collection, "Category", "3"}};
constexpr PvkStep kSteps133[] = {{PvkStepKind::collection, "Bill", "3"}};
constexpr PvkStep kSteps134[] = {{PvkStepKind::collection, "Transaction", "4"}, {PvkStepKind::collection, "FavoriteReport", "base"}};
constexpr PvkStep kSteps135[] = {{PvkStepKind::single, "user.backup2"}};
constexpr PvkStep kSteps136[] = {{PvkStepKind::collection, "Investment", "2"}};
constexpr PvkStep kSteps137[] = {{PvkStepKind::collection, "Bill", "4"}};
constexpr PvkStep kSteps138[] = {{PvkStepKind::single, "user.homeScreen"}};
constexpr PvkStep kSteps139[] = {{PvkStepKind::collection, "Payee", "2"}};
constexpr PvkStep kSteps140[] = {{PvkStepKind::collection, "FavoriteReport", "2"}};
constexpr PvkStep kSteps141[] = {{PvkStepKind::collection, "FavoriteReport", "3"}};
constexpr PvkStep kSteps142[] = {{PvkStepKind::collection, "Transaction", "5"}, {PvkStepKind::collection, "Bill", "5"}, {PvkStepKind::single, "user.backup3"}};
constexpr PvkStep kSteps143[] = {{PvkStepKind::collection, "TransactionCategory", "base"}};
constexpr PvkStep kSteps144[] = {{PvkStepKind::collection, "Transaction", "6"}, {PvkStepKind::collection, "Bill", "6"}};
constexpr PvkStep kSteps145[] = {{PvkStepKind::collection, "Transaction", "7"}, {PvkStepKind::collection, "Bill", "7"}};
constexpr PvkStep kSteps146[] = {{PvkStepKind::collection, "Category", "4"}};
constexpr PvkStep kSteps147[] = {{PvkStepKind::collection, "ImportRule", "base"}};
constexpr PvkStep kSteps148[] = {{PvkStepKind::collection, "Transaction", "8"}, {PvkStepKind::collection, "Bill", "8"}, {PvkStepKind::collection, "Investment", "3"}, {PvkStepKind::collection, "FavoriteReport", "4"}, {PvkStepKind::rates, "ExchangeRate", "2"}, {PvkStepKind::single, "user.backup4"}, {PvkStepKind::collection, "Investment", "4"}};
constexpr PvkStep kSteps149[] = {{PvkStepKind::collection, "Transaction", "9"}, {PvkStepKind::collection, "Bill", "9"}};
constexpr PvkStep kSteps150[] = {{PvkStepKind::collection, "Investment", "5"}};
constexpr PvkStep kSteps151[] = {{PvkStepKind::collection, "Transaction", "10"}, {PvkStepKind::collection, "Bill", "10"}};
constexpr PvkStep kSteps152[] = {{PvkStepKind::collection, "Payee", "3"}};
constexpr PvkStep kSteps153[] = {{PvkStepKind::collection, "Investment", "6"}};
constexpr PvkStep kSteps154[] = {{PvkStepKind::collection, "FavoriteReport", "5"}};
constexpr PvkStep kSteps155[] = {{PvkStepKind::collection, "Investment", "7"}};
constexpr PvkStep kSteps156[] = {{PvkStepKind::collection, "Bank", "3"}, {PvkStepKind::collection, "Account", "4"}, {PvkStepKind::collection, "ImportRule", "2"}};
constexpr PvkStep kSteps157[] = {{PvkStepKind::collection, "Account", "5"}};
constexpr PvkStep kSteps158[] = {{PvkStepKind::single, "user.backup5"}};
constexpr PvkStep kSteps159[] = {{PvkStepKind::single, "budget.limits"}};
constexpr PvkStep kSteps160[] = {{PvkStepKind::collection, "Tag", "base"}, {PvkStepKind::collection, "FavoriteReport", "6"}};
constexpr PvkStep kSteps161[] = {{PvkStepKind::collection, "FavoriteReport", "7"}, {PvkStepKind::single, "doc.version"}, {PvkStepKind::single, "user.fiscalYear"}, {PvkStepKind::collection, "Account", "6"}};
constexpr PvkStep kSteps162[] = {{PvkStepKind::collection, "Investment", "8"}};
constexpr PvkStep kSteps163[] = {{PvkStepKind::uid, "Account"}, {PvkStepKind::uid, "AccountGroup"}, {PvkStepKind::uid, "Bank"}, {PvkStepKind::uid, "Bill"}, {PvkStepKind::uid, "Category"}, {PvkStepKind::uid, "FavoriteReport"}, {PvkStepKind::uid, "ImportRule"}, {PvkStepKind::uid, "Investment"}, {PvkStepKind::uid, "Payee"}, {PvkStepKind::uid, "Tag"}, {PvkStepKind::uid, "TransactionCategory"}, {PvkStepKind::uid, "Transaction"}};
constexpr PvkStep kSteps164[] = {{PvkStepKind::collection, "Account", "7"}, {PvkStepKind::single, "user.online"}};
constexpr PvkStep kSteps165[] = {{PvkStepKind::versionUid, "Account"}, {PvkStepKind::versionUid, "AccountGroup"}, {PvkStepKind::versionUid, "Bank"}, {PvkStepKind::versionUid, "Bill"}, {PvkStepKind::versionUid, "Category"}, {PvkStepKind::versionUid, "FavoriteReport"}, {PvkStepKind::versionUid, "ImportRule"}, {PvkStepKind::versionUid, "Investment"}, {PvkStepKind::versionUid, "Payee"}, {PvkStepKind::versionUid, "Tag"}, {PvkStepKind::versionUid, "TransactionCategory"}, {PvkStepKind::versionUid, "Transaction"}};
constexpr PvkStep kSteps166[] = {{PvkStepKind::collection, "Transaction", "11"}, {PvkStepKind::collection, "Bill", "11"}};
constexpr PvkStep kSteps167[] = {{PvkStepKind::collection, "FavoriteReport", "8"}};
constexpr PvkStep kSteps168[] = {{PvkStepKind::collection, "Transaction", "12"}};
constexpr PvkStep kSteps169[] = {{PvkStepKind::single, "user.pvo"}, {PvkStepKind::collection, "Receipt", "base"}};
constexpr PvkStep kSteps170[] = {{PvkStepKind::collection, "Transaction", "13"}};
constexpr PvkStep kSteps171[] = {{PvkStepKind::single, "doc.ticker"}};
constexpr PvkStep kSteps172[] = {{PvkStepKind::single, "user.apiKeys"}};
constexpr PvkStep kSteps173[] = {{PvkStepKind::uid, "Receipt"}};
constexpr PvkStep kSteps174[] = {{PvkStepKind::single, "user.pvo2"}};
constexpr PvkStep kSteps175[] = {{PvkStepKind::collection, "Transaction", "14"}};

constexpr PvkEntity kEntities[] = {
    {"Account", false, kVariants8},
    {"AccountGroup", false, kVariants10},
    {"Bank", false, kVariants14},
    {"Category", true, kVariants19},
    {"Payee", false, kVariants23},
    {"Transaction", false, kVariants44},
    {"Bill", false, kVariants64},
    {"Investment", false, kVariants76},
    {"FavoriteReport", false, kVariants86},
    {"ImportRule", false, kVariants89},
    {"Tag", false, kVariants91},
    {"TransactionCategory", false, kVariants93},
    {"Receipt", false, kVariants95}};

constexpr PvkVariant kSingles[] = {
    {"user.password", kFields96},
    {"user.homeAccount", kFields97},
    {"user.currency", kFields98},
    {"user.backup1", kFields99},
    {"user.backup2", kFields100},
    {"user.backup3", kFields101},
    {"user.backup4", kFields102},
    {"user.backup5", kFields103},
    {"user.homeScreen", kFields104},
    {"user.fiscalYear", kFields105},
    {"user.online", kFields106},
    {"user.pvo2", kFields107},
    {"user.apiKeys", kFields108},
    {"budget.deprecated", kFields109},
    {"budget.limits", kFields111},
    {"doc.version", kFields112},
    {"doc.ticker", kFields113}};

constexpr PvkEntry kEntries[] = {
    {1, "start", kSteps121},
    {2, "start", kSteps122},
    {3, "beta 3", kSteps123},
    {4, "2.0", kSteps124},
    {5, "2.1", kSteps125},
    {6, "2.1.5", kSteps126},
    {7, "2.2", kSteps127},
    {8, "2.3", kSteps128},
    {9, "2.12", kSteps129},
    {10, "2.15.1", kSteps130},
    {11, "3.0.0", kSteps131},
    {12, "3.0.0.1", kSteps132},
    {13, "3.1.1", kSteps133},
    {14, "3.2", kSteps134},
    {15, "3.2.3", kSteps135},
    {16, "3.2.5", kSteps136},
    {17, "3.2.9", kSteps137},
    {18, "3.3.0", kSteps138},
    {19, "3.3.5", kSteps139},
    {20, "3.3.6", kSteps140},
    {21, "3.3.9", kSteps141},
    {22, "3.4.5", kSteps142},
    {23, "3.5.2", kSteps143},
    {24, "3.5.6", kSteps144},
    {25, "3.5.7", kSteps145},
    {26, "3.6.3", kSteps146},
    {27, "3.9.1", kSteps147},
    {28, "3.9.2", kSteps148},
    {29, "3.10.2", kSteps149},
    {30, "3.10.3", kSteps150},
    {31, "3.12", kSteps151},
    {32, "3.13.1", kSteps152},
    {33, "3.16.4", kSteps153},
    {34, "3.18", kSteps154},
    {35, "3.18.1", kSteps155},
    {36, "4.0", kSteps156},
    {37, "4.3", kSteps157},
    {38, "4.4", kSteps158},
    {39, "4.9", kSteps159},
    {40, "4.11", kSteps160},
    {41, "4.14", kSteps161},
    {42, "4.15", kSteps162},
    {43, "4.16 UIDs", kSteps163},
    {44, "4.16.1", kSteps164},
    {45, "4.16.1 VersionUid", kSteps165},
    {46, "4.18", kSteps166},
    {47, "4.19", kSteps167},
    {48, "4.20", kSteps168},
    {49, "4.30", kSteps169},
    {50, "4.31", kSteps170},
    {51, "4.37", kSteps171},
    {52, "4.37.2.1", kSteps172},
    {53, "fix", kSteps173},
    {54, "4.38", kSteps174},
    {55, "4.39", kSteps175}};
// clang-format on

static_assert(std::size(kEntities) == kPvkEntityCount);
static_assert(std::size(kEntries) == kPvkEntryCount);

}  // namespace

const PvkVariant* PvkEntity::variant(std::string_view wanted) const {
  const auto found = std::find_if(variants.begin(), variants.end(), [&](const PvkVariant& v) { return v.name == wanted; });
  return found == variants.end() ? nullptr : &*found;
}

std::span<const PvkEntity> pvkEntities() { return kEntities; }

int pvkEntityIndex(std::string_view name) {
  for (int i = 0; i < kPvkEntityCount; ++i) {
    if (kEntities[i].name == name) return i;
  }
  return -1;
}

std::span<const PvkEntry> pvkEntries() { return kEntries; }

std::span<const PvkField> pvkSingleFields(std::string_view block, PvkPvoLayout layout) {
  if (block == "user.pvo") return layout == PvkPvoLayout::current ? std::span<const PvkField>(kFields114) : std::span<const PvkField>(kFields115);
  for (const PvkVariant& single : kSingles) {
    if (single.name == block) return single.fields;
  }
  return {};
}

std::span<const PvkField> pvkRateFields(std::string_view variant) {
  if (variant == "base") return kFields116;
  if (variant == "2") return kFields117;
  return {};
}

std::span<const PvkField> pvkInvestmentExtensionFields() { return kFields118; }
std::span<const PvkField> pvkUidFields() { return kFields119; }
std::span<const PvkField> pvkVersionUidFields() { return kFields120; }

}  // namespace pv
