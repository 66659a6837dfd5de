// ConvertQuoteRecord: where each part of an old record lands in the new one,
// and how the three strings are copied.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "convert/quotecnv.h"
#include "tests/support/quotes_fixture.h"

namespace {

std::string Convert(const std::string& old) {
    uint8_t out[kQuoteRecordSize];
    std::memset(out, 0xAA, sizeof out);  // whatever was there before must not show through
    ConvertQuoteRecord(reinterpret_cast<const uint8_t*>(old.data()), out);
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

TEST(ConvertQuoteRecord, Layout) {
    for (uint32_t n : {0u, 1u, 77u}) {
        std::string old = OldQuote(n);
        std::string converted = Convert(old);
        EXPECT_EQ(converted, NewQuote(n));
        EXPECT_EQ(converted.substr(0, 495), old.substr(0, 495));
        EXPECT_EQ(converted.substr(495, 30), std::string(30, '\0'));
        EXPECT_EQ(converted.substr(525, 30), old.substr(495, 30));
        EXPECT_EQ(converted.substr(555, 6), std::string(6, '\0'));
        EXPECT_EQ(converted.substr(561, 9), old.substr(525, 9));
    }
}

struct StringCase {
    int oldAt, newAt, capacity;
    uint8_t length;      // the old length byte
    uint8_t keptLength;  // the new one: cut to the capacity
};

// Characters behind a string's length carry no meaning: they are written as
// zeros, and a length byte beyond the capacity (damaged data) is cut.
TEST(ConvertQuoteRecord, Strings) {
    const StringCase cases[] = {
        {27, 27, 2, 0, 0},    {27, 27, 2, 1, 1},   {27, 27, 2, 200, 2},   {30, 30, 20, 5, 5},
        {30, 30, 20, 21, 20}, {525, 561, 8, 3, 3}, {525, 561, 8, 255, 8},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "old offset " << c.oldAt << " length " << int(c.length));
        std::string old = OldQuote(3);
        old[size_t(c.oldAt)] = char(c.length);
        std::string converted = Convert(old);
        EXPECT_EQ(uint8_t(converted[size_t(c.newAt)]), c.keptLength);
        EXPECT_EQ(converted.substr(size_t(c.newAt) + 1, c.keptLength),
                  old.substr(size_t(c.oldAt) + 1, c.keptLength));
        EXPECT_EQ(converted.substr(size_t(c.newAt) + 1 + c.keptLength, size_t(c.capacity - c.keptLength)),
                  std::string(size_t(c.capacity - c.keptLength), '\0'));
    }
}

}  // namespace
