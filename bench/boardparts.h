#pragma once

// The parts that the bench's board views draw: relays, solid-state relays and the input
// switches of the photo-isolator boards, each into one cell of a row of eight. Views lay
// their cells out with cellRect() and find the switch under the pointer with cellAt().

#include <QRect>

class QPainter;

namespace boardparts {

inline constexpr int CellWidth = 56;
inline constexpr int CellHeight = 74;
inline constexpr int CellsPerRow = 8;
inline constexpr int Margin = 8;

// The cell at `column` (0-7) of `row`, and the size of a view of `rows` rows.
QRect cellRect(int row, int column);
QSize boardSize(int rows);
// The column of `row` whose part lies under `point`, or -1.
int columnAt(QPoint point, int row);
// The number of the input switch under `point` when the first `rows` rows hold switches
// numbered 1, 2, ... from the left of the top row; 0 when there is none.
int switchAt(QPoint point, int rows);

void drawBoard(QPainter &painter, const QRect &area);
// A relay K<number>: a sealed case with its contact closed and the coil indicator lit while
// energised.
void drawRelay(QPainter &painter, const QRect &cell, int number, bool energised);
// A solid-state relay SSR<number>: a black module whose indicator is lit while it conducts.
void drawSolidStateRelay(QPainter &painter, const QRect &cell, int number, bool on);
// The switch of input IN<number>: a slide switch, up when on, with the opto-coupler's LED
// above it lit while current flows.
void drawInputSwitch(QPainter &painter, const QRect &cell, int number, bool on);

} // namespace boardparts
