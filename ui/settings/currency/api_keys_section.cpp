#include "ui/settings/currency/api_keys_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cstddef>

#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "keychain/secret_store.h"
#include "market/api_keys_controller.h"
#include "ui/foundation/design/stroked_icon.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/inputs/password_field.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int kFieldWidth = 280;
constexpr int kGap = 12;

// The Polygon service's name as it shows in its label.
const QString kPolygonName = u"Polygon.io"_s;

struct KeyRow {
  ApiKeyField field;
  const char* name;  // object names: "api-key-" followed by it
  const char* link;
  const char* allowance;  // none: no hint line
};

constexpr KeyRow kRows[] = {
    {ApiKeyField::finnhub, "finnhub", "Get a free Finnhub API key", "~60 calls/min"},
    {ApiKeyField::alphaVantage, "alphaVantage", "Get a free Alpha Vantage key", "~25 calls/day"},
    {ApiKeyField::twelveData, "twelveData", "Get a free Twelve Data key", "~8 calls/min, 800/day"},
    {ApiKeyField::fmp, "fmp", "Get a free FMP key", "~250 calls/day"},
    {ApiKeyField::alpacaKeyId, "alpacaKeyId", "Get a free Alpaca key pair", "~200 calls/min"},
    {ApiKeyField::alpacaSecret, "alpacaSecret", "Get a free Alpaca key pair", nullptr},
    {ApiKeyField::polygon, "polygon", "Get a free Polygon key", "~5 calls/min"},
    {ApiKeyField::eodhd, "eodhd", "Get a free EODHD key", "~20 calls/day"},
    {ApiKeyField::tiingo, "tiingo", "Get a free Tiingo key", "~50 calls/hour, 1,000/day"},
    {ApiKeyField::marketstack, "marketstack", "Get a free Marketstack key", "~100 calls/month"},
};

std::size_t indexOf(ApiKeyField field) { return static_cast<std::size_t>(field); }

QLabel* smallLine(const QString& text, QWidget* parent) {
  QLabel* line = plainLabel(text, parent);
  line->setWordWrap(true);
  QFont small = line->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  line->setFont(small);
  line->setForegroundRole(QPalette::PlaceholderText);
  return line;
}

// A key: a ring and its shank with two teeth.
QIcon keyIcon(const QColor& colour) {
  return strokedIcon(colour, 16, [](QPainter& painter) {
    painter.drawEllipse(QRectF(2, 6.5, 7, 7));
    painter.drawLine(QPointF(9, 10), QPointF(18, 10));
    painter.drawLine(QPointF(15, 10), QPointF(15, 13.5));
    painter.drawLine(QPointF(18, 10), QPointF(18, 13.5));
  });
}

}  // namespace

QString apiKeySignUpAddress(ApiKeyField field) {
  switch (field) {
    case ApiKeyField::finnhub: return u"https://finnhub.io/register"_s;
    case ApiKeyField::alphaVantage: return u"https://www.alphavantage.co/support/#api-key"_s;
    case ApiKeyField::twelveData: return u"https://twelvedata.com/register"_s;
    case ApiKeyField::fmp: return u"https://site.financialmodelingprep.com/register"_s;
    case ApiKeyField::alpacaKeyId:
    case ApiKeyField::alpacaSecret: return u"https://app.alpaca.markets/signup"_s;
    case ApiKeyField::polygon: return u"https://polygon.io/dashboard/signup"_s;
    case ApiKeyField::eodhd: return u"https://eodhd.com/register"_s;
    case ApiKeyField::tiingo: return u"https://www.tiingo.com/account/api/token"_s;
    case ApiKeyField::marketstack: return u"https://marketstack.com/signup/free"_s;
  }
  return {};
}

QString apiKeyLabel(ApiKeyField field) {
  switch (field) {
    case ApiKeyField::finnhub: return u"Finnhub API key"_s;
    case ApiKeyField::alphaVantage: return u"Alpha Vantage API key"_s;
    case ApiKeyField::twelveData: return u"Twelve Data API key"_s;
    case ApiKeyField::fmp: return u"Financial Modeling Prep API key"_s;
    case ApiKeyField::alpacaKeyId: return u"Alpaca key ID"_s;
    case ApiKeyField::alpacaSecret: return u"Alpaca secret key"_s;
    case ApiKeyField::polygon: return kPolygonName + u" API key"_s;
    case ApiKeyField::eodhd: return u"EODHD API key"_s;
    case ApiKeyField::tiingo: return u"Tiingo API key"_s;
    case ApiKeyField::marketstack: return u"Marketstack API key"_s;
  }
  return {};
}

ApiKeysSection::ApiKeysSection(StateContainer& container, QString opener, QWidget* parent)
    : QWidget(parent), container_(container), opener_(std::move(opener)) {
  setObjectName(u"ApiKeysSection"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(smallLine(u"Yahoo Finance needs no key and is the default data source. Add a key below only if "
                              u"you'd rather use a specific provider for an investment (Portfolio → edit "
                              u"investment → data source)."_s,
                              this));
  for (const KeyRow& row : kRows) {
    const bool secondOfPair = row.field == ApiKeyField::alpacaSecret;
    column->addSpacing(secondOfPair ? kGap / 2 : kGap);
    const QString name = u"api-key-"_s + QString::fromLatin1(row.name);
    auto* line = new QHBoxLayout;
    auto* fieldColumn = new QVBoxLayout;
    fieldColumn->setSpacing(2);
    QLabel* label = plainLabel(apiKeyLabel(row.field), this);
    fieldColumn->addWidget(label);
    auto* field = new PasswordField(u"Show key"_s, u"Hide key"_s, this);
    field->setObjectName(name);
    field->setFixedWidth(kFieldWidth);
    field->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    field->addAction(keyIcon(palette().color(QPalette::PlaceholderText)), QLineEdit::LeadingPosition);
    label->setBuddy(field);
    fieldColumn->addWidget(field);
    if (row.allowance != nullptr) {
      QLabel* hint = smallLine(u"Free tier: %1"_s.arg(QString::fromUtf8(row.allowance)), this);
      hint->setObjectName(name + u"-hint"_s);
      fieldColumn->addWidget(hint);
    }
    QLabel* error = pv::errorLine(name + u"-error"_s, this);
    fieldColumn->addWidget(error);
    line->addLayout(fieldColumn);
    line->addSpacing(kGap);

    auto* link = plainLabel(this);
    link->setObjectName(name + u"-link"_s);
    link->setTextFormat(Qt::RichText);
    link->setText(u"<a href=\"%1\" style=\"text-decoration: underline\">%2</a>"_s.arg(
        apiKeySignUpAddress(row.field).toHtmlEscaped(), QString::fromUtf8(row.link).toHtmlEscaped()));
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setOpenExternalLinks(false);
    connect(link, &QLabel::linkActivated, this, [this](const QString& address) { (void)launchUrl(address, opener_); });
    line->addWidget(link, 0, Qt::AlignVCenter);
    line->addStretch(1);
    column->addLayout(line);

    const ApiKeyField key = row.field;
    fields_[indexOf(key)] = field;
    errors_[indexOf(key)] = error;
    connect(field, &QLineEdit::textEdited, this, [this, key](const QString& text) { edited(key, text); });
  }
  container_.observe(this, apiKeysProvider, [this](const ApiKeys& keys) { seed(keys); });
  seed(container_.read(apiKeysProvider));
}

ApiKeysSection::~ApiKeysSection() = default;

PasswordField& ApiKeysSection::field(ApiKeyField key) const { return *fields_[indexOf(key)]; }
QLabel& ApiKeysSection::errorLine(ApiKeyField key) const { return *errors_[indexOf(key)]; }

void ApiKeysSection::seed(const ApiKeys& keys) {
  if (seeded_) return;
  bool any = false;
  for (const ApiKeyField key : kApiKeyFields) any = any || !keys.get(key).isEmpty();
  if (!any) return;
  seeded_ = true;
  for (const ApiKeyField key : kApiKeyFields) {
    PasswordField& line = field(key);
    if (line.text() != keys.get(key)) line.setText(keys.get(key));
    line.deselect();
  }
}

void ApiKeysSection::edited(ApiKeyField key, const QString& text) {
  const std::uint64_t edit = ++edits_[indexOf(key)];
  QLabel* error = errors_[indexOf(key)];
  whenFinished(this, container_.controller(apiKeysProvider).set(key, text),
               [this, key, edit, error](QFuture<void> done) {
                 if (edit != edits_[indexOf(key)]) return;  // a later edit speaks for the field
                 QString words;
                 try {
                   rethrowIfFailed(done);
                 } catch (const SecretStoreError&) {
                   words = u"Could not store this key in the system keychain. Try again."_s;
                 } catch (...) {
                   words = u"Could not store this key. Try again."_s;
                 }
                 error->setText(words);
                 error->setVisible(!words.isEmpty());
               });
}

}  // namespace pv
