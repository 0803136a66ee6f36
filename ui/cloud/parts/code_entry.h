// Entering a code that another device shows, by scanning or by typing: the
// block that offers the scan while a camera is there (a note that scanning
// is the same as typing, the "Scan the code" button and the line that leads
// to typing instead), and the warning the scan shows. UI thread only.
#pragma once

#include <QString>
#include <QWidget>

class QPushButton;

namespace pv {

// What the scanning step warns of when the code is another own device's.
inline constexpr char16_t kOwnDeviceScanWarning[] =
    u"Only scan the code shown in Pennyvane on the device you are adding, in your own hands — never one from an "
    u"email, a message or a web page. It's under Cloud Devices ▸ This device on that device.";
// The note for a code that fills one field.
inline constexpr char16_t kScanFillsTheFieldNote[] =
    u"Scanning a code is the same as typing it by hand — it fills the field, but the compare below still runs "
    u"exactly as if you had typed it.";

struct ScanChoice {
  QString note;
  QString lead;  // "Or type it:" and the like
  const char* noteName;
  const char* buttonName;
  const char* leadName;
  bool buttonFirst = false;  // the button above the note
  bool leadInBody = false;   // the lead in the body style, else the small one
  int spacing = 8;           // between the three, as in the column it stands in
};

// The note, the button and the lead, built once; the owner shows the block
// while a camera is there and enables the button while it is not busy.
class ScanChoiceBlock final : public QWidget {
 public:
  ScanChoiceBlock(const ScanChoice& choice, QWidget* parent = nullptr);
  [[nodiscard]] QPushButton* scanButton() const noexcept { return scan_; }

 private:
  QPushButton* scan_;
};

}  // namespace pv
