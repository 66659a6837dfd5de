// One selection of the car symbol utility on SYMBOLS.AUT, as the fuzz
// targets of the list loaders and the write-backs drive it: the index
// brought in step, the manufacturers loaded, for B, C and E one
// manufacturer's models, the list changed as its screen would change it,
// written back, the index rebuilt (as RunOperation does, without the
// screens and the station lock).
//
// Four control bytes say what the screen did:
//   0  the selection: A D B C E, modulo 5
//   1  which manufacturer (modulo their number)
//   2  which entries are marked or edited (bit i: entry i, modulo 8)
//   3  the last letter of an added name
#pragma once

#include <cstdint>
#include <string>

#include "symbols/data/lists.h"
#include "symbols/data/operation.h"

struct Selection {
    char selection;
    uint8_t pick, mask, letter;
    bool wroteBack = false;  // the list was changed and written back

    explicit Selection(const uint8_t control[4]);
    void operator()();  // under Guarded: a bad file ends it with the fatal report

  private:
    void Operate(const OpenOperation& operation, SymbolList& list);
    void Change(SymbolList& list);
};

// What the check of --check says of the file: nothing.
bool SoundSymbolFile(const std::string& bytes);
