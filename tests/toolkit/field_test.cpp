// InputField: what each key sequence gives back, and the ending key.
#include <gtest/gtest.h>

#include "tests/support/scenario.h"
#include "toolkit/screen/console.h"
#include "toolkit/screen/display.h"
#include "toolkit/screen/field.h"
#include "toolkit/screen/key_reading.h"

namespace {

// One row of the table: the keys to feed, the field's width and default, and the text and ending
// key InputField must leave behind.
struct Case {
    const char* what;
    int maxLen;
    const char* defaultText;
    std::vector<int> keys;
    // The keys that may end the field in this row. Extended keys are listed by the number LastKey
    // reports for them, so Down is 80 here and in lastKey.
    std::vector<uint8_t> commandKeys;
    const char* want;
    // 0 means that no ending key was read because the field filled up: with maxLen 3, the third of
    // '1', '2', '3' ends it.
    uint8_t lastKey;
};

TEST(InputField, KeySequences) {
    const std::vector<uint8_t> enterEsc = {13, 27};
    const Case cases[] = {
        {"Enter at once gives the default", 6, "ABC", {Enter}, enterEsc, "ABC", 13},
        {"Esc at once gives the default", 6, "ABC", {Esc}, enterEsc, "ABC", 27},
        {"typing replaces the default", 6, "ABC", {'X', Enter}, enterEsc, "X", 13},
        {"Esc after typing gives the default", 6, "ABC", {'X', 'Y', Esc}, enterEsc, "ABC", 27},
        {"typed then erased is empty", 6, "ABC", {'X', 'Y', 'Z', Backspace, Backspace, Backspace, Enter}, enterEsc, "", 13},
        {"backspace then overwrite", 6, "", {'A', 'B', 'C', Backspace, 'D', Enter}, enterEsc, "ABD", 13},
        {"inner blank kept, trailing removed", 6, "", {'A', ' ', 'B', ' ', ' ', Enter}, enterEsc, "A B", 13},
        {"default's trailing blanks removed", 6, "AB  ", {Esc}, enterEsc, "AB", 27},
        {"a full field ends itself", 3, "", {'1', '2', '3'}, enterEsc, "123", 0},
        {"backspace at the first column", 6, "", {Backspace, 'Q', Enter}, enterEsc, "Q", 13},
        {"tab not an ending key is dropped", 6, "", {'A', Tab, 'B', Enter}, enterEsc, "AB", 13},
        {"down ends with the text so far", 6, "DEF", {'G', Down}, {13, 27, 80}, "G", 80},
        {"down with nothing typed gives the default", 6, "DEF", {Down}, {13, 27, 80}, "DEF", 80},
        {"an extended key not ending is dropped", 6, "", {'A', Up, 'B', Enter}, enterEsc, "AB", 13},
        {"keys after a full field are not read", 2, "", {'0', '5', Enter}, {13}, "05", 0},
    };
    for (const Case& c : cases) {
        colours = ColourScheme{};
        display = DisplayConfig{};
        std::vector<int> keys = c.keys;
        keys.push_back(Enter);              // spare, so a wrong reading never runs the list out
        StartScript(keys);
        // The set is global and outlives a row. Without the clearing, the 27 of earlier rows would
        // still be in force in the last one, which allows only 13.
        CommandKeys.Clear();
        for (uint8_t k : c.commandKeys) CommandKeys.Add(k);
        std::string got = InputField(10, 5, c.maxLen, c.defaultText);
        EXPECT_EQ(got, c.want) << c.what;
        // LastKey is global too, so a row that wants 0 also shows that the call resets what the
        // row before left there.
        EXPECT_EQ(LastKey, c.lastKey) << c.what;
    }
}

TEST(InputField, DrawsUnderscoresAndTheDefaultOverThem) {
    colours = ColourScheme{};
    // Each Shot is taken when the script reaches it: the first before any typing, the second after
    // the X.
    StartScript({Shot, 'X', Shot, Enter});
    TextBackground(0);
    // Colour 7 differs from the default text's 15, so the attribute checks below can tell the two
    // apart.
    TextColor(7);
    CommandKeys.Set({13, 27});
    InputField(10, 5, 6, "ABC");
    const auto& shots = ScriptShots();
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(ShotText(shots[0], 10, 5, 6), "ABC___");
    // The arrays count from 0, so [4][9] is row 5, column 10, and [4][13] is column 14, the second
    // underscore after ABC.
    EXPECT_EQ(shots[0].attr[4][9], 15);     // the default in textBg + 15
    EXPECT_EQ(shots[0].attr[4][13], 7);     // underscores in the current attribute
    EXPECT_EQ(shots[0].cursorStart, 0);     // the block cursor while editing
    EXPECT_EQ(ShotText(shots[1], 10, 5, 6), "X_____");  // the first key wipes the field
    EXPECT_EQ(CursorStartLine(), 32);
}

}  // namespace
