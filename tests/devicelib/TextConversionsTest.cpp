/*
 * Pins down how text from the dialogs becomes numbers and fixed-size character fields, and back.
 * Parsing is lenient: it takes the leading part it understands, gives 0 for the rest and cuts a
 * number that is too large down to its low bits instead of reporting an error. The field helpers
 * keep text within the size they are given, whether or not a terminator is present.
 */
#include <gtest/gtest.h>

#include "devicelib/DeviceRecords.h"
#include "devicelib/TextConversions.h"

using namespace vexitra;

namespace {

TEST(AddressText, DottedQuadRoundTrip) {
    const std::uint32_t value = addressFromText("192.168.0.10");
    EXPECT_EQ(value, (192u << 24) | (168u << 16) | (0u << 8) | 10u);
    EXPECT_EQ(addressToText(value), "192.168.0.10");
    EXPECT_EQ(addressToText(0xFFFFFFFFu), "255.255.255.255");
    EXPECT_EQ(addressToText(0), "0.0.0.0");
}

TEST(AddressText, ParsesWhatItCanAndZeroesTheRest) {
    struct Case {
        const char* text;
        std::uint32_t expected;
    };
    // 300 is 256 + 44, so its low 8 bits are 44. With "10.x.3.4" the 3 and 4 are lost too, since
    // nothing after the bad part is read.
    const Case cases[] = {
        {"127.0.0.1", 0x7F000001u},
        {"300.1.2.3", (44u << 24) | (1u << 16) | (2u << 8) | 3u},  // low 8 bits of each
        {"10.20", (10u << 24) | (20u << 16)},                     // missing numbers are 0
        {"10.x.3.4", 10u << 24},                                  // unparsable ends the parse
        {"", 0u},
        {"localhost", 0u},
    };
    for (const auto& c : cases) EXPECT_EQ(addressFromText(c.text), c.expected) << c.text;
}

TEST(DecimalParse, KeepsTheLowOrderBitsOfTheFieldWidth) {
    EXPECT_EQ(parseLow16("3333"), 3333);
    // 70000 - 65536 = 4464; the value wraps and isn't clamped to 65535.
    EXPECT_EQ(parseLow16("70000"), 4464);
    EXPECT_EQ(parseLowByte("300"), 44);
    EXPECT_EQ(parseLow16("50000"), 50000);
    EXPECT_EQ(parseLowByte("7"), 7);
}

TEST(DecimalParse, AcceptsWhatPlainDecimalParsingAccepts) {
    struct Case {
        const char* text;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"", 0},          {"abc", 0},     {"  42", 42},     {"+5", 5},       {"-1", -1},
        {"12abc", 12},    {"-", 0},       {"0007", 7},      {"4294967297", 1},  // wraps, low bits kept
    };
    for (const auto& c : cases) EXPECT_EQ(parseDecimal(c.text), c.expected) << c.text;
    // -1 has all its bits set, so the low byte is 255. A minus sign is thus not refused even for
    // an unsigned field.
    EXPECT_EQ(parseLowByte("-1"), 255);
}

TEST(FieldText, StopsAtNulAndNeverReadsPastTheField) {
    HostConfig config{};
    // The size is passed along because the array decays to a pointer, and the helper couldn't
    // learn the field's length otherwise.
    setFieldText(config.TuioAddress, sizeof config.TuioAddress, "192.168.100.200");
    EXPECT_EQ(fieldText(config.TuioAddress, sizeof config.TuioAddress), "192.168.100.200");

    // A field filled to the brim without a terminator is read to its end only.
    char full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(fieldText(full, sizeof full), "abcd");

    // 40 characters into a 20-byte field: 19 are kept and the last byte is reserved for the
    // terminator, so code that expects a C string can read the field.
    setFieldText(config.TuioAddress, sizeof config.TuioAddress, std::string(40, 'x'));
    EXPECT_EQ(fieldText(config.TuioAddress, sizeof config.TuioAddress), std::string(19, 'x'));
    EXPECT_EQ(config.TuioAddress[19], '\0');
}

}  // namespace
