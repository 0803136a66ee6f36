// What a control draws of its text, read back through its accessible name:
// Qt derives that from the text the way it paints it, with the mnemonic
// markers taken out and "&&" shown as "&". A text that still carries a
// marker also grabs a keyboard mnemonic, which `grabsMnemonic` tells.
//
// `paintedTexts` reads back what a widget and its children paint, run by
// run, as the painter was handed it: a label that takes its text as markup
// paints the words without their tags ("bold", then " & ") and an image in
// place of <img>, a delegate paints what it elides to. So a name painted as
// written is found whole in one run.
#pragma once

#include <string>

#include <QAccessible>
#include <QAction>
#include <QKeySequence>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QString>
#include <QStringList>
#include <QTextItem>
#include <QWidget>

#include <climits>

namespace pv::testsupport {

inline QString drawnText(QWidget& control) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&control);
  return face != nullptr ? face->text(QAccessible::Name) : QString();
}

// An action (or a submenu's title) as the menu or menu bar holding it draws it.
inline QString drawnText(QWidget& menu, const QAction& action) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&menu);
  if (face == nullptr) return QString();
  for (int i = 0; i < face->childCount(); ++i) {
    QAccessibleInterface* child = face->child(i);
    if (child != nullptr && child->object() == &action) return child->text(QAccessible::Name);
  }
  return QString();
}

inline bool grabsMnemonic(const QString& setText) { return !QKeySequence::mnemonic(setText).isEmpty(); }

// A paint device that keeps the texts painted on it and marks each picture.
class TextCapture final : public QPaintDevice {
 public:
  static constexpr const char* kPicture = "[picture]";

  explicit TextCapture(QSize size) : size_(size) {}
  ~TextCapture() override = default;
  [[nodiscard]] QPaintEngine* paintEngine() const override { return &engine_; }
  [[nodiscard]] const QStringList& texts() const noexcept { return engine_.texts; }

 protected:
  [[nodiscard]] int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmWidthMM: return size_.width() * 254 / 960;
      case PdmHeightMM: return size_.height() * 254 / 960;
      case PdmNumColors: return INT_MAX;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  class Engine final : public QPaintEngine {
   public:
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { texts << QString::fromLatin1(kPicture); }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
      texts << QString::fromLatin1(kPicture);
    }
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
    [[nodiscard]] Type type() const override { return QPaintEngine::User; }

    QStringList texts;
  };

  mutable Engine engine_;
  QSize size_;
};

inline QStringList paintedTexts(QWidget& widget) {
  TextCapture capture(widget.size());
  widget.render(&capture);
  return capture.texts();
}

// The painted runs, for a failure message.
inline std::string paintedRuns(QWidget& widget) { return paintedTexts(widget).join(QStringLiteral(" | ")).toStdString(); }

// A name that a label taking it as markup draws bold, with a broken image.
inline const QString kMarkupName = QStringLiteral("<b>bold</b> & <img src=x>");

// Whether some run shows kMarkupName's words without their tags: the name
// was read as markup somewhere.
inline bool paintsMarkupRead(QWidget& widget) {
  for (const QString& run : paintedTexts(widget)) {
    if (run.contains(QStringLiteral("bold")) && !run.contains(QStringLiteral("<b>bold</b>"))) return true;
  }
  return false;
}

// Whether one painted run holds `text` whole.
inline bool paintsWhole(QWidget& widget, const QString& text) {
  for (const QString& run : paintedTexts(widget)) {
    if (run.contains(text)) return true;
  }
  return false;
}

}  // namespace pv::testsupport
