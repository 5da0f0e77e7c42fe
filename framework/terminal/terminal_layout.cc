#include "framework/terminal/terminal_layout.h"

#include <algorithm>

namespace framework {
namespace {

int Round(int units, int per_cell) { return (units + per_cell / 2) / per_cell; }
int CeilDiv(int a, int b) { return (a + b - 1) / b; }

}  // namespace

CellRect DialogLayout::Control(const RECT& units) const {
  CellRect cells{client.left + Round(units.left, units_per_column),
                 client.top + Round(units.top, units_per_row),
                 // Right edges round down, so that a control keeps a column
                 // between itself and a frame around it (list, group box).
                 client.left + units.right / units_per_column,
                 client.top + Round(units.bottom, units_per_row)};
  cells.right = std::max(cells.right, cells.left + 1);
  cells.bottom = std::max(cells.bottom, cells.top + 1);
  return cells;
}

DialogLayout LayOutDialog(int cx, int cy, int screen_columns, int screen_rows) {
  DialogLayout layout;
  // Two columns of border; two rows of border and the hint row.
  const int columns = std::max(1, screen_columns - 2);
  const int rows = std::max(1, screen_rows - 3);
  layout.units_per_column = std::max(4, CeilDiv(cx, columns));
  layout.units_per_row = std::max(8, CeilDiv(cy, rows));
  const int width = std::max(1, Round(cx, layout.units_per_column));
  const int height = std::max(1, Round(cy, layout.units_per_row));
  const int left = std::max(0, (screen_columns - width - 2) / 2);
  const int top = std::max(0, (screen_rows - 1 - height - 2) / 2);
  layout.frame = CellRect{left, top, left + width + 2, top + height + 2};
  layout.client = CellRect{left + 1, top + 1, left + 1 + width, top + 1 + height};
  return layout;
}

}  // namespace framework
