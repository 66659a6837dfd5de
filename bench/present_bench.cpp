// Presenting the screen: the bytes sent to the terminal per frame and the
// time the renderer takes to work them out, for a full repaint, a one-cell
// change (a keystroke in a field, and a cell away from the cursor) and a key
// wait with nothing changed.
#include <benchmark/benchmark.h>

#include <string>

#include "toolkit/screen/terminal.h"

namespace {

// A menu-like screen: a double frame in yellow on blue, a bar in reverse
// colours, text of mixed attributes, a shadowed box.
void FillScreen(uint8_t* cells) {
    auto put = [cells](int col, int row, uint8_t ch, uint8_t attr) {
        cells[((row - 1) * kScreenCols + col - 1) * 2] = ch;
        cells[((row - 1) * kScreenCols + col - 1) * 2 + 1] = attr;
    };
    for (int row = 1; row <= kScreenRows; ++row)
        for (int col = 1; col <= kScreenCols; ++col) put(col, row, ' ', 0x1E);
    for (int col = 2; col < kScreenCols; ++col) {
        put(col, 1, 0xCD, 0x1E);
        put(col, kScreenRows, 0xCD, 0x1E);
    }
    for (int row = 2; row < kScreenRows; ++row) {
        put(1, row, 0xBA, 0x1E);
        put(kScreenCols, row, 0xBA, 0x1E);
    }
    put(1, 1, 0xC9, 0x1E);
    put(kScreenCols, 1, 0xBB, 0x1E);
    put(1, kScreenRows, 0xC8, 0x1E);
    put(kScreenCols, kScreenRows, 0xBC, 0x1E);
    const char* line = "AUTO RATING  -  SELECT AN OPTION AND PRESS ENTER";
    for (int i = 0; line[i]; ++i) put(16 + i, 3, uint8_t(line[i]), 0x1F);
    for (int row = 6; row <= 18; ++row)
        for (int col = 20; col <= 60; ++col) put(col, row, row == 9 ? 'X' : '.', row == 9 ? 0x70 : 0x17);
    for (int row = 7; row <= 19; ++row) put(61, row, 0xB1, 0x08);
}

const TerminalLook kLook{};

void BM_PresentFullScreen(benchmark::State& state) {
    uint8_t cells[kScreenBytes];
    FillScreen(cells);
    TerminalView view;
    std::string out;
    size_t bytes = 0;
    for (auto _ : state) {
        view.valid = false;
        out.clear();
        BuildFrame(view, kLook, Frame{cells, 30, 9, 6, 7}, out);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PresentFullScreen);

void BM_PresentOneCell(benchmark::State& state) {
    uint8_t cells[kScreenBytes];
    FillScreen(cells);
    TerminalView view;
    std::string out;
    BuildFrame(view, kLook, Frame{cells, 30, 9, 6, 7}, out);
    size_t bytes = 0;
    int col = 30;
    for (auto _ : state) {
        cells[((9 - 1) * kScreenCols + col - 1) * 2] ^= 0x20;  // a letter typed into the field
        out.clear();
        BuildFrame(view, kLook, Frame{cells, col + 1, 9, 6, 7}, out);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
        col = col < 50 ? col + 1 : 30;
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PresentOneCell);

// A cell away from the cursor: a status or clock field while the cursor
// waits in another.
void BM_PresentOneCellAway(benchmark::State& state) {
    uint8_t cells[kScreenBytes];
    FillScreen(cells);
    TerminalView view;
    std::string out;
    BuildFrame(view, kLook, Frame{cells, 30, 9, 6, 7}, out);
    size_t bytes = 0;
    for (auto _ : state) {
        cells[((23 - 1) * kScreenCols + 70 - 1) * 2] ^= 0x01;
        out.clear();
        BuildFrame(view, kLook, Frame{cells, 30, 9, 6, 7}, out);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PresentOneCellAway);

void BM_PresentUnchanged(benchmark::State& state) {
    uint8_t cells[kScreenBytes];
    FillScreen(cells);
    TerminalView view;
    std::string out;
    BuildFrame(view, kLook, Frame{cells, 30, 9, 6, 7}, out);
    for (auto _ : state) {
        out.clear();
        BuildFrame(view, kLook, Frame{cells, 30, 9, 6, 7}, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(out.size());
}
BENCHMARK(BM_PresentUnchanged);

}  // namespace

BENCHMARK_MAIN();
