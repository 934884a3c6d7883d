// "Lumivane.ini": section names from device names, the keys and their
// order, what is read back, and the profile-file rules underneath.

#include <gtest/gtest.h>

#include "platform/ProfileFile.h"
#include "scope/ScopeSettingsFile.h"
#include "tests/scope_files/TempDir.h"

namespace {

using scope::ScopeSettingsFile;
using scope::ScopeState;
using scopefiles_test::readFile;
using scopefiles_test::TempDir;
using scopefiles_test::writeFile;

// Only a slash after the first character ends the name: "a/b/c" gives "a", while "/Panel" stays
// whole instead of becoming an empty name, which WriteDeviceIni refuses.
TEST(SectionName, DeviceNameUpToItsFirstSlash) {
    struct Case {
        const char* device;
        const char* section;
    };
    const Case cases[] = {
        {"Panel/Rev2", "Panel"}, {"/Panel", "/Panel"}, {"Panel", "Panel"},
        {"a/b/c", "a"},          {"", ""},             {"/", "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(scope::DeviceSectionName(c.device), c.section);
}

// Brackets, CR, LF and tab each become one underscore, so the four characters between "x" and
// "SETTING" give four underscores. Spaces at the ends are trimmed, which leaves nothing of a name
// made of spaces alone.
TEST(SectionName, NamesThatCouldBreakTheFileAreMadeSafe) {
    struct Case {
        const char* section;
        const char* stored;
    };
    const Case cases[] = {
        {"Panel", "Panel"},
        {"a]b", "a_b"},
        {"x]\r\n[SETTING", "x____SETTING"},
        {"  spaced  ", "spaced"},
        {"tab\tname", "tab_name"},
        {"   ", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(scope::IniSectionName(c.section), c.stored);
}

// The values differ from field to field, so a key written from or read into the wrong field shows
// up in the comparisons.
ScopeState layout() {
    ScopeState s;
    vexitra::SysInfo& i = s.m_SysInfo;
    i.X_CELL_SIZE = 150;
    i.Y_CELL_SIZE = 90;
    i.X_MODULE_CELL = 16;
    i.Y_MODULE_CELL = 15;
    i.X_TILT1 = 1;
    i.Y_TILT1 = 2;
    i.X_TILT2 = 3;
    i.Y_TILT2 = 4;
    i.X_TILT3 = 5;
    i.Y_TILT3 = 6;
    i.X_TILT4 = 7;
    // Above 127 on purpose: a value passed through a signed byte would come back as -1.
    i.Y_TILT4 = 255;
    return s;
}

TEST(SettingsFile, WritesTheTwelveKeysInOrderAndReadsTheLayoutBack) {
    TempDir temp;
    const ScopeSettingsFile ini(scope::SettingsFilePath(temp.dir()));
    EXPECT_EQ(ini.path(), temp.dir() + "Lumivane.ini");
    ASSERT_TRUE(ini.WriteDeviceIni("Panel", layout()));
    // The whole file is compared byte for byte, and readFile opens it in binary mode, so the CR LF
    // ends, the key order and the lack of spaces around the equals signs are all part of the
    // check.
    EXPECT_EQ(readFile(ini.path()),
              "[Panel]\r\nX_CELL_SIZE=150\r\nY_CELL_SIZE=90\r\nX_MODULE_CELL=16\r\n"
              "Y_MODULE_CELL=15\r\nX_TILT1=1\r\nY_TILT1=2\r\nX_TILT2=3\r\nY_TILT2=4\r\n"
              "X_TILT3=5\r\nY_TILT3=6\r\nX_TILT4=7\r\nY_TILT4=255\r\n");

    ScopeState read;
    read.m_SysInfo.X_CELL_SIZE = 77;  // cell counts are informational, never read
    ASSERT_TRUE(ini.ReadDeviceIni("Panel", read));
    const ScopeState want = layout();
    // The unary plus promotes narrow fields to int, so they are compared and printed as numbers
    // rather than as characters.
    EXPECT_EQ(+read.m_SysInfo.X_CELL_SIZE, 77);
    // The file holds 90 for this key, so the untouched 0 shows that the read skips it.
    EXPECT_EQ(+read.m_SysInfo.Y_CELL_SIZE, 0);
    EXPECT_EQ(+read.m_SysInfo.X_MODULE_CELL, +want.m_SysInfo.X_MODULE_CELL);
    EXPECT_EQ(+read.m_SysInfo.Y_MODULE_CELL, +want.m_SysInfo.Y_MODULE_CELL);
    // Every tilt key into its own field (each written with its own value).
    EXPECT_EQ(+read.m_SysInfo.X_TILT1, 1);
    EXPECT_EQ(+read.m_SysInfo.Y_TILT1, 2);
    EXPECT_EQ(+read.m_SysInfo.X_TILT2, 3);
    EXPECT_EQ(+read.m_SysInfo.Y_TILT2, 4);
    EXPECT_EQ(+read.m_SysInfo.X_TILT3, 5);
    EXPECT_EQ(+read.m_SysInfo.Y_TILT3, 6);
    EXPECT_EQ(+read.m_SysInfo.X_TILT4, 7);
    EXPECT_EQ(+read.m_SysInfo.Y_TILT4, 255);
    // No SETTING section: the thresholds' defaults.
    EXPECT_EQ(read.m_MinAdcOPer, 33);
    EXPECT_EQ(read.m_MinAdcTPer, 20);

    // Rewriting changes values in place and adds no second section.
    ScopeState changed = layout();
    changed.m_SysInfo.X_TILT1 = 9;
    ASSERT_TRUE(ini.WriteDeviceIni("Panel", changed));
    // Comparing the complete list also catches a repeated "Panel" section, which a lookup by name
    // would hide because it stops at the first match.
    EXPECT_EQ(platform::profileSectionNames(ini.path()), std::vector<std::string>{"Panel"});
    // The default of -1 is never written here, so a missing key cannot pass for a stored value.
    EXPECT_EQ(platform::profileInt(ini.path(), "Panel", "X_TILT1", -1), 9);
}

// The profile calls underneath ignore case, so asking them for "Panel" would happily return values
// from [panel]. The exact comparison of names has to come before any key is read.
TEST(SettingsFile, OnlyASectionSpeltExactlyLikeTheDeviceIsRead) {
    TempDir temp;
    const ScopeSettingsFile ini(temp.file("Lumivane.ini"));
    // The two thresholds live in the SETTING section, apart from the device sections, yet
    // ReadDeviceIni fills them together with the device's own keys.
    writeFile(ini.path(),
              "[panel]\r\nX_MODULE_CELL=16\r\n[SETTING]\r\nMIN_ADC_O_PER=40\r\nMIN_ADC_T_PER=25\r\n"
              "[Frame]\r\nX_TILT1=0x10\r\nY_MODULE_CELL=70000\r\nX_TILT2=-1\r\n");
    EXPECT_FALSE(ini.HasIniSection("Panel"));
    EXPECT_TRUE(ini.HasIniSection("panel"));
    EXPECT_FALSE(ini.HasIniSection(""));

    // Starting from a filled layout makes it visible whether a refused read touches the state.
    ScopeState s = layout();
    EXPECT_FALSE(ini.ReadDeviceIni("Panel", s));
    EXPECT_EQ(+s.m_SysInfo.X_MODULE_CELL, 16);  // unchanged, not from the file
    // [panel] has no X_TILT1, so reading that section would have put 0 here.
    EXPECT_EQ(+s.m_SysInfo.X_TILT1, 1);
    // SETTING holds 40, but a read refused for want of a device section does not load the
    // thresholds either.
    EXPECT_EQ(s.m_MinAdcOPer, 33);

    ASSERT_TRUE(ini.ReadDeviceIni("Frame", s));
    // A 0x prefix is read as hexadecimal, so 0x10 is 16.
    EXPECT_EQ(+s.m_SysInfo.X_TILT1, 16);
    // 70000 - 65536 = 4464 is what remains.
    EXPECT_EQ(+s.m_SysInfo.Y_MODULE_CELL, 70000 & 0xffff);  // low 16 bits
    EXPECT_EQ(+s.m_SysInfo.X_TILT2, 255);                  // low 8 bits of -1
    // The 16 from layout() is overwritten: a successful read replaces the fields it covers and
    // does not merge with what was there.
    EXPECT_EQ(+s.m_SysInfo.X_MODULE_CELL, 0);               // missing key: 0
    EXPECT_EQ(s.m_MinAdcOPer, 40);
    EXPECT_EQ(s.m_MinAdcTPer, 25);
}

TEST(SettingsFile, ADeviceNameCannotReachAnotherSection) {
    TempDir temp;
    const ScopeSettingsFile ini(temp.file("Lumivane.ini"));
    writeFile(ini.path(), "[SETTING]\r\nMIN_ADC_O_PER=40\r\n");
    // Written unchanged, this name would close its own header early, add a SETTING section with a
    // threshold of 1 and then open a third section.
    const std::string hostile = "x]\r\n[SETTING]\r\nMIN_ADC_O_PER=1\r\n[y";
    ASSERT_TRUE(ini.WriteDeviceIni(hostile, layout()));
    EXPECT_EQ(platform::profileInt(ini.path(), "SETTING", "MIN_ADC_O_PER", 0), 40);
    const std::vector<std::string> names = platform::profileSectionNames(ini.path());
    // One section is SETTING and the other is the cleaned name; a line break surviving in the name
    // would add more.
    ASSERT_EQ(names.size(), 2u);
    // A new section goes to the end of the file, hence index 1.
    EXPECT_EQ(names[1], scope::IniSectionName(hostile));
    // The lookup has to clean the name in the same way as the write, or a device could not find
    // the section it has just saved.
    EXPECT_TRUE(ini.HasIniSection(hostile));
    ScopeState s;
    ASSERT_TRUE(ini.ReadDeviceIni(hostile, s));
    EXPECT_EQ(+s.m_SysInfo.X_MODULE_CELL, 16);

    EXPECT_FALSE(ini.WriteDeviceIni("", layout()));  // an empty name has no section
    EXPECT_EQ(platform::profileSectionNames(ini.path()).size(), 2u);
}

TEST(ProfileFile, FollowsTheWindowsRules) {
    TempDir temp;
    const std::string path = temp.file("t.ini");
    // Nothing has created the file yet. A missing file counts as an empty one: no sections, and
    // every lookup gives its default.
    EXPECT_TRUE(platform::profileSectionNames(path).empty());
    EXPECT_EQ(platform::profileString(path, "A", "k", "dflt"), "dflt");
    EXPECT_EQ(platform::profileInt(path, "A", "k", 7), 7);

    writeFile(path,
              "top=1\n; comment\n[ One ]\n  Key = spaced value  \nquoted=\"q v\"\nempty=\n\n"
              "[Two]\nk=2\n[one]\nkey=second section\n");
    // Names come trimmed, in file order and in their own spelling. "One" and "one" are both listed
    // although lookups treat them as the same name.
    EXPECT_EQ(platform::profileSectionNames(path), (std::vector<std::string>{"One", "Two", "one"}));
    // Case is ignored for section and key, and the first matching section wins, so the value under
    // the later [one] is not reached.
    EXPECT_EQ(platform::profileString(path, "ONE", "KEY", ""), "spaced value");
    EXPECT_EQ(platform::profileString(path, "one", "quoted", ""), "q v");
    // An empty value gives the default, unlike text without digits, which reads as 0.
    EXPECT_EQ(platform::profileInt(path, "One", "empty", 5), 5);
    EXPECT_EQ(platform::profileInt(path, "Two", "k", 0), 2);

    // A new key goes to the end of its section, before the blank line; a
    // new section to the end of the file; existing keys keep their place.
    ASSERT_TRUE(platform::writeProfileString(path, "one", "New", "n"));
    // "K" matches the existing "k"; only the value changes and the key keeps its spelling in the
    // file.
    ASSERT_TRUE(platform::writeProfileString(path, "Two", "K", "22"));
    ASSERT_TRUE(platform::writeProfileString(path, "Three", "t", "3"));
    // Lines that were not written keep their inner and outer spaces, but their bare LF ends have
    // become CR LF.
    EXPECT_EQ(readFile(path),
              "top=1\r\n; comment\r\n[ One ]\r\n  Key = spaced value  \r\nquoted=\"q v\"\r\n"
              "empty=\r\nNew=n\r\n\r\n[Two]\r\nk=22\r\n[one]\r\nkey=second section\r\n"
              "[Three]\r\nt=3\r\n");
}

// Quotes come off a value only as a matching pair around all of it.
TEST(ProfileFile, QuotesComeOffOnlyInMatchingPairs) {
    const std::pair<const char*, const char*> cases[] = {
        {"\"q v\"", "q v"},   {"'q v'", "q v"},     {"\"\"", ""},
        {"\"q v'", "\"q v'"}, {"'q v\"", "'q v\""}, {"\"", "\""},
        {"\"q v", "\"q v"},   {"q v\"", "q v\""},   {"a\"b\"", "a\"b\""},
    };
    TempDir temp;
    const std::string path = temp.file("q.ini");
    for (const auto& [written, read] : cases) {
        writeFile(path, std::string("[S]\nk=") + written + "\n");
        // The "-" default separates a value that is empty from a key that was not found.
        EXPECT_EQ(platform::profileString(path, "S", "k", "-"), read) << written;
    }
}

// Whatever line ends and odd lines a file has, a read finds the same
// entries and a write gives every line a CR LF and leaves its text alone.
TEST(ProfileFile, AnyLineEndsAndOddLinesSurviveAWrite) {
    struct Case {
        const char* what;
        std::string before;
        const char* section;
        const char* readKey;
        std::string readValue;  // "-" for the default
        std::string after;      // once S.k=9 is written
    };
    // A CR LF pair is one line end, and a CR or LF alone is one too. In the mixed case "k=1\r\r\n"
    // is therefore the key's line followed by an empty line, and both survive the write. The NUL
    // case passes its length of 10 because a string built from a plain pointer would stop at the
    // NUL.
    const Case cases[] = {
        {"bare CR ends", "[S]\rk=1\ra=2", "s", "A", "2", "[S]\r\nk=9\r\na=2\r\n"},
        {"mixed ends", "[S]\r\n\nk=1\r\r\n[T]\n", "S", "k", "1",
         "[S]\r\n\r\nk=9\r\n\r\n[T]\r\n"},
        {"empty file", "", "S", "k", "-", "[S]\r\nk=9\r\n"},
        {"only line ends", "\r\n\n\r", "S", "k", "-", "\r\n\r\n\r\n[S]\r\nk=9\r\n"},
        {"header to its last bracket", "[S]x]y\nk=1\n", "S]x", "k", "1",
         "[S]x]y\r\nk=1\r\n[S]\r\nk=9\r\n"},
        {"empty section name, key without a value", "[]\nk\n[S]\nother\n", "", "k", "",
         "[]\r\nk\r\n[S]\r\nother\r\nk=9\r\n"},
        {"NUL inside a value", std::string("[S]\nk=a\0b\n", 10), "S", "k", std::string("a\0b", 3),
         "[S]\r\nk=9\r\n"},
    };
    TempDir temp;
    const std::string path = temp.file("ends.ini");
    for (const Case& c : cases) {
        writeFile(path, c.before);
        // The read must come first, since the write below changes both the value and the line
        // ends.
        EXPECT_EQ(platform::profileString(path, c.section, c.readKey, "-"), c.readValue) << c.what;
        ASSERT_TRUE(platform::writeProfileString(path, "S", "k", "9")) << c.what;
        EXPECT_EQ(readFile(path), c.after) << c.what;
        EXPECT_EQ(platform::profileInt(path, "S", "k", 0), 9) << c.what;
    }
}

TEST(ProfileFile, IntegersAsTheWindowsCallReadsThem) {
    TempDir temp;
    const std::string path = temp.file("n.ini");
    // Reading stops at the first character that is not a digit, so "12abc" is 12 and "abc" is 0,
    // not the default 99. Values wrap at 32 bits: 4294967297 is 2^32 + 1 and gives 1.
    writeFile(path, "[N]\na=42\nb=-3\nc=0x1F\nd=12abc\ne=abc\nf=+8\ng=4294967297\n");
    const std::pair<const char*, int> cases[] = {{"a", 42}, {"b", -3}, {"c", 31}, {"d", 12},
                                                 {"e", 0},  {"f", 8},  {"g", 1}};
    for (const auto& [key, value] : cases) EXPECT_EQ(platform::profileInt(path, "N", key, 99), value) << key;
}

TEST(ProfileFile, AWriteThatCannotHappenSaysSo) {
    TempDir temp;
    // TempDir makes only its own directory, and the write does not create the "missing" folder on
    // the way to the file.
    EXPECT_FALSE(platform::writeProfileString(temp.file("missing/x.ini"), "S", "k", "v"));
}

}  // namespace
