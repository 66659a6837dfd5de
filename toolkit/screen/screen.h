// Screen primitives: the routines every screen of both menu programs is
// drawn with.
//
// Positions are absolute (column, row), 1-based, on the 80x25 screen. The
// routines leave the window as the whole screen; callers rely on that.
#pragma once

#include <cstdint>
#include <string_view>

void ClearRows(int top, int bottom);
void ClearArea(int x1, int y1, int x2, int y2);
void WriteAt(int col, int row, uint8_t attr, std::string_view text);
void SetCursorShape(uint8_t startLine, uint8_t endLine);
void ShowCursor();
void HideCursor();
void DrawBox(int x1, int y1, int x2, int y2);
// The blinking " PLEASE WAIT. " box, shown at once: what follows may take a
// while.
void PleaseWait();
