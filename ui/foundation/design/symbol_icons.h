// The small line symbols of the shared controls, drawn in one colour so
// that they need no icon theme. UI thread only.
#pragma once

#include <QColor>
#include <QIcon>

namespace pv {

enum class Symbol { add, bank, check, dropDown, eye, eyeCrossed, globe, paperclip, pin, print, share, split, store,
                    dateRange, filterList, starOutline, table, textLines, link, sync, personAdd, copy };

[[nodiscard]] QIcon symbolIcon(Symbol symbol, const QColor& colour, int size = 20);

}  // namespace pv
