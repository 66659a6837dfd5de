// Damaged symbol files, one for each kind of departure from the order and
// the formats, with what the check reports of each, the file the repair
// makes of it, what it keeps in SYMBOLS.BAD and the lines it reports. Shared
// by the tests of the check itself and of the commands that run it.
#pragma once

#include <string>
#include <vector>

#include "tests/support/symbols_fixture.h"

namespace damaged {

// Builds a table of damaged symbol files, each with the results expected of the check and the
// repair. H makes a manufacturer record and M a model record, and joining them in order makes a
// file in which models belong to the manufacturer before them. Poked and direct byte changes then
// break single rules. In a record, byte 0 is the name length, the name starts at byte 1, byte 26
// is the symbols length and the symbols start at byte 27.
inline std::string H(const char* name) { return HeaderBytes(name); }
inline std::string M(const char* name) { return ModelBytes(name); }
// The symbols are given outright, so two models can share a name and differ in their symbols
// alone.
inline std::string MWith(const char* name, std::string symbols) { return RecordBytes(name, symbols); }

// A record whose bytes break a rule the encoder would never break.
inline std::string Poked(std::string record, size_t at, char value) {
    // The record came in by value, so the caller's copy stays sound and can be used again in the
    // same case.
    record[at] = value;
    return record;
}

// Six records: AUDI 0, A4 1, A6 2, BMW 3, FORD 4 and KA 5. Bytes added at the end therefore belong
// to record 6, and a record put in front moves all the others up by one.
inline const std::string kSoundFile = SymbolFileBytes({{"AUDI", {"A4", "A6"}}, {"BMW", {}}, {"FORD", {"KA"}}});

// One case, complete in itself: the input file, then what the check and the repair must each give
// for it. Texts and bytes are expected exactly, and the order of the lines counts.
struct Damage {
    const char* what;
    std::string file;
    std::vector<std::string> check;        // the lines of the check
    bool unsafe;                           // one of them would make a save lose or duplicate data
    std::string repaired;
    // The bytes the repair sets aside, joined in file order; empty when it only moves, merges or
    // drops records.
    std::string bad;
    std::vector<std::string> repair;       // the lines of the repair
};

inline std::vector<Damage> Damages() {
    const std::string a4 = M("A4"), a6 = M("A6"), ka = M("KA");
    std::string badCode = M("A6");
    // Symbols start at byte 27 with the year 1975, so offset 8 is 1983, the year named in the
    // expected line.
    badCode[27 + 8] = char(200);  // 1983
    std::string highName = M("A6");
    // Byte 1 is the first character of the name. 0x8E is 142, the number in the expected line.
    highName[1] = char(0x8E);  // Ä
    // Byte 0 first: 127 added (the mark) gives 127, which reads as unmarked.
    std::string zeroName = M("A1");
    // Only the character changes. The length byte still says 2, so the name is a zero byte
    // followed by 1.
    zeroName[1] = char(0);
    std::string highMaker = H("BMW");
    // 0x90 is 144, which sorts after every plain letter. The FORD group behind it is therefore
    // reported as out of order by the check, but not by the repair, which has already taken this
    // manufacturer out.
    highMaker[1] = char(0x90);  // É
    // Record numbers count from 0 and refer to the damaged file, in the repair's lines too, even
    // where records have moved. One fault can give several lines: with AUDI at records 0 and 3 and
    // BMW at 2, the check reports the second AUDI both as repeated and as out of order. The repair
    // then puts A6, record 4, behind A4 and drops the second header. A repeated model with equal
    // symbols is simply dropped, while one with other symbols is kept in the bad file, since its
    // data would otherwise be lost.
    return {
        {"cut short",
         kSoundFile + std::string(10, 'x'),
         {"SYMBOLS.AUT: record 6: cut short, 10 of 47 bytes"},
         true,
         kSoundFile,
         std::string(10, 'x'),
         {"SYMBOLS.AUT: record 6: cut short, 10 of 47 bytes: to SYMBOLS.BAD"}},
        {"a model first",
         M("X1") + kSoundFile,
         {"SYMBOLS.AUT: record 0: the first record is a model, not a manufacturer"},
         false,
         kSoundFile,
         M("X1"),
         {"SYMBOLS.AUT: record 0: model before the first manufacturer: to SYMBOLS.BAD"}},
        {"a symbols length of neither",
         H("AUDI") + a4 + Poked(M("A5"), 26, 7) + a6,
         {"SYMBOLS.AUT: record 2: symbols length 7, neither 0 (manufacturer) nor 20 (model)"},
         false,
         H("AUDI") + a4 + a6,
         Poked(M("A5"), 26, 7),
         {"SYMBOLS.AUT: record 2: symbols length 7, neither 0 (manufacturer) nor 20 (model): to SYMBOLS.BAD"}},
        {"a name length over 25",
         H("AUDI") + Poked(a4, 0, 30) + a6,
         {"SYMBOLS.AUT: record 1: name length 30, over 25"},
         false,
         H("AUDI") + a6,
         Poked(a4, 0, 30),
         {"SYMBOLS.AUT: record 1: name length 30, over 25: to SYMBOLS.BAD"}},
        {"a symbol byte that is no code",
         H("AUDI") + a4 + badCode,
         {"SYMBOLS.AUT: record 2: symbol for 1983 is byte 200, not a symbol code"},
         false,
         H("AUDI") + a4,
         badCode,
         {"SYMBOLS.AUT: record 2: symbol for 1983 is byte 200, not a symbol code: to SYMBOLS.BAD"}},
        {"a model name above 127",
         H("AUDI") + a4 + highName,
         {"SYMBOLS.AUT: record 2: name begins with byte 142, above 127"},
         true,
         H("AUDI") + a4,
         highName,
         {"SYMBOLS.AUT: record 2: name begins with byte 142, above 127: to SYMBOLS.BAD"}},
        {"a model name beginning with byte 0",
         H("AUDI") + zeroName + a4,
         {"SYMBOLS.AUT: record 1: name begins with byte 0, which cannot be marked for deletion"},
         true,
         H("AUDI") + a4,
         zeroName,
         {"SYMBOLS.AUT: record 1: name begins with byte 0, which cannot be marked for deletion: to SYMBOLS.BAD"}},
        {"a manufacturer name above 127, with its models",
         H("AUDI") + a4 + highMaker + M("M3") + H("FORD") + ka,
         {"SYMBOLS.AUT: record 2: name begins with byte 144, above 127",
          "SYMBOLS.AUT: record 4: manufacturer FORD out of order, after \u00c9MW"},
         true,
         H("AUDI") + a4 + H("FORD") + ka,
         highMaker + M("M3"),
         {"SYMBOLS.AUT: record 2: name begins with byte 144, above 127: the manufacturer and its models to "
          "SYMBOLS.BAD",
          "SYMBOLS.AUT: record 3: model of that manufacturer: to SYMBOLS.BAD"}},
        {"groups out of order",
         H("ZED") + M("Z1") + H("ABC") + M("A1"),
         {"SYMBOLS.AUT: record 2: manufacturer ABC out of order, after ZED"},
         true,
         H("ABC") + M("A1") + H("ZED") + M("Z1"),
         "",
         {"SYMBOLS.AUT: record 2: manufacturer ABC out of order, after ZED: put in its place"}},
        {"models out of order",
         H("AUDI") + a6 + a4,
         {"SYMBOLS.AUT: record 2: model A4 out of order in AUDI, after A6"},
         false,
         H("AUDI") + a4 + a6,
         "",
         {"SYMBOLS.AUT: record 2: model A4 out of order in AUDI: put in its place"}},
        {"a manufacturer twice",
         H("AUDI") + a4 + H("BMW") + H("AUDI") + a6,
         {"SYMBOLS.AUT: record 3: manufacturer AUDI again, first at record 0",
          "SYMBOLS.AUT: record 3: manufacturer AUDI out of order, after BMW"},
         true,
         H("AUDI") + a4 + a6 + H("BMW"),
         "",
         {"SYMBOLS.AUT: record 3: manufacturer AUDI out of order, after BMW: put in its place",
          "SYMBOLS.AUT: record 3: manufacturer AUDI again, first at record 0: its models merged there"}},
        {"a model twice, same symbols",
         H("AUDI") + a4 + a4 + a6,
         {"SYMBOLS.AUT: record 2: model A4 again in AUDI, first at record 1"},
         true,
         H("AUDI") + a4 + a6,
         "",
         {"SYMBOLS.AUT: record 2: model A4 again in AUDI, first at record 1, same symbols: dropped"}},
        {"a model twice, other symbols",
         H("AUDI") + a4 + MWith("A4", std::string(20, '5')),
         {"SYMBOLS.AUT: record 2: model A4 again in AUDI, first at record 1, other symbols"},
         true,
         H("AUDI") + a4,
         MWith("A4", std::string(20, '5')),
         {"SYMBOLS.AUT: record 2: model A4 again in AUDI, first at record 1, other symbols: the first kept, this "
          "one to SYMBOLS.BAD"}},
    };
}

}  // namespace damaged
