// What a mileage list tab shows with no entries: a large icon in the primary
// colour, a title and a muted message, centred. UI thread only.
#pragma once

#include <QWidget>

#include "ui/mileage/mileage_glyphs.h"

namespace pv::mileage {

class MileageEmptyState final : public QWidget {
 public:
  MileageEmptyState(MileageGlyph icon, const QString& title, const QString& message, QWidget* parent = nullptr);
};

}  // namespace pv::mileage
