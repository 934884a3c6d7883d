/*
 * Feeds short script texts to parseScript and checks the result: a script of frames, touches,
 * mouse events and attachments, plus a list of error texts. Lines act in order: a frame line adds
 * a FrameSpec, and later host, param and levels lines fill in the frame whose usb they name; host
 * and levels lines without a usb go to the frame declared last. Timed events are kept apart from
 * the frames and come out sorted by time. A bad line gives one report and leaves the rest of the
 * script as it was, so tests of good scripts assert an empty error list before they index into the
 * frames.
 */
#include "framesim/SimScript.h"

#include <gtest/gtest.h>

#include <cstring>

#include "devicelib/TextConversions.h"
#include "framesim/HexText.h"

namespace framesim {
namespace {

TEST(SimScriptTest, FrameLineSetsEveryField) {
    const ParseResult r = parseScript(
        "frame name=\"Panel/Rev2\" ver=2.10 type=2 usb=7 vid=0x1FF7 pid=0x0013 xcells=150 "
        "ycells=90 xmodule=16 ymodule=12 xtilt1=1 ytilt1=2 xtilt2=3 ytilt2=4 xtilt3=5 ytilt3=6 "
        "xtilt4=7 ytilt4=8 attached=0\n");
    // The streamed text is evaluated only when the assertion fails, that is when there is at least
    // one error, so errors[0] exists whenever it is read.
    ASSERT_TRUE(r.errors.empty()) << r.errors[0];
    ASSERT_EQ(r.script.frames.size(), 1u);
    const FrameSpec& f = r.script.frames[0];
    EXPECT_EQ(f.name, "Panel/Rev2");
    // The version stays text: read as a number, 2.10 would lose its last zero and equal 2.1.
    EXPECT_EQ(f.version, "2.10");
    EXPECT_EQ(f.deviceType, 2);
    EXPECT_EQ(f.usbIndex, 7);
    EXPECT_EQ(f.vid, 0x1FF7);
    // The 0x prefix selects hexadecimal, so 0x0013 is 19 and not 13, while keys such as xcells=150
    // on the same line are read as decimal.
    EXPECT_EQ(f.pid, 0x13);
    EXPECT_EQ(f.xCells, 150);
    EXPECT_EQ(f.yCells, 90);
    EXPECT_EQ(f.xModuleCells, 16);
    EXPECT_EQ(f.yModuleCells, 12);
    // The tilts lie in pairs, x before y: xtilt1=1 is at index 0, ytilt1=2 at index 1, and so on
    // up to ytilt4=8 at index 7.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(f.tilts[i], i + 1);
    EXPECT_FALSE(f.attachedAtStart);
    // The host record is optional and appears only once a host line fills it; an untouched frame
    // must be distinguishable from one with a record of default values.
    EXPECT_FALSE(f.host.has_value());
    const vexitra::TouchParam expected = defaultTouchParam();
    EXPECT_EQ(std::memcmp(&f.touchParam, &expected, sizeof expected), 0);
}

TEST(SimScriptTest, QuotedValuesAndComments) {
    // The host line names no usb, so it belongs to the frame declared last at that point, usb=1.
    // The frame usb=2 follows it and must not receive the record.
    const ParseResult r = parseScript(
        "# a whole-line comment\n"
        "\n"
        "   \t\n"
        "frame usb=1 name=\"Two Words #1\" ver=\"say \\\"hi\\\"\"  # trailing comment\n"
        "host usbport=\"Port 1 (hub)\" address=10.0.0.2 port=50000 tuio=2\n"
        "frame usb=2 name=\"\"#no blank before the comment\n");
    ASSERT_TRUE(r.errors.empty()) << r.errors[0];
    ASSERT_EQ(r.script.frames.size(), 2u);
    // Inside quotes a # is ordinary text; only the one after the closing quote of ver starts the
    // comment.
    EXPECT_EQ(r.script.frames[0].name, "Two Words #1");
    EXPECT_EQ(r.script.frames[0].version, "say \"hi\"");
    ASSERT_TRUE(r.script.frames[0].host.has_value());
    const vexitra::HostConfig& h = *r.script.frames[0].host;
    EXPECT_EQ(vexitra::fieldText(h.UsbPort, sizeof h.UsbPort), "Port 1 (hub)");
    EXPECT_EQ(vexitra::fieldText(h.TuioAddress, sizeof h.TuioAddress), "10.0.0.2");
    // The unary plus passes a copy of the number: the record is packed, and the macros take their
    // arguments by reference, which a possibly misaligned field cannot offer. The port 50000 also
    // needs the full unsigned 16-bit range, as a signed field would give -15536.
    EXPECT_EQ(+h.TuioPort, 50000);
    EXPECT_EQ(h.TuioMode, 2);
    // An empty quoted value is accepted for the name, and a # may follow the closing quote
    // directly. Other characters there are an error, as the name=\"a\"b case among the bad lines
    // shows.
    EXPECT_EQ(r.script.frames[1].name, "");
}

TEST(SimScriptTest, HostLineFillsTheRecordOfItsFrame) {
    // The host line names usb=7 although usb=9 was declared last, so an explicit usb must win over
    // the default of the latest frame.
    const ParseResult r = parseScript(
        "frame usb=7\n"
        "frame usb=9\n"
        "host usb=7 display=1 tuio=1 mouse=2 rotation=3 resx=1920 resy=1080 originx=-1920 "
        "originy=5 port=3333 address=127.0.0.1 calibration=\"2,0,1.5,0,1,0\"\n");
    ASSERT_TRUE(r.errors.empty()) << r.errors[0];
    ASSERT_TRUE(r.script.frames[0].host.has_value());
    EXPECT_FALSE(r.script.frames[1].host.has_value());
    const vexitra::HostConfig& h = *r.script.frames[0].host;
    EXPECT_EQ(h.DisplayNo, 1);
    EXPECT_EQ(h.TuioMode, 1);
    EXPECT_EQ(h.MouseEmulation, 2);
    EXPECT_EQ(h.Rotation, 3);
    EXPECT_EQ(+h.ResolutionX, 1920);
    EXPECT_EQ(+h.ResolutionY, 1080);
    EXPECT_EQ(+h.OriginX, -1920);
    EXPECT_EQ(+h.OriginY, 5);
    EXPECT_EQ(+h.TuioPort, 3333);
    EXPECT_EQ(vexitra::fieldText(h.TuioAddress, sizeof h.TuioAddress), "127.0.0.1");
    // The list fills the six floats in the order written: \"2,0,1.5,0,1,0\" puts 2 at index 0, 1.5
    // at index 2 and 1 at index 4. It is quoted in the script, but the commas are what separate
    // the values.
    EXPECT_FLOAT_EQ(+h.DisplayCalibration[0], 2.0f);
    EXPECT_FLOAT_EQ(+h.DisplayCalibration[2], 1.5f);
    EXPECT_FLOAT_EQ(+h.DisplayCalibration[4], 1.0f);
}

TEST(SimScriptTest, HostWithoutCalibrationIsIdentity) {
    const ParseResult r = parseScript("frame usb=1\nhost port=1\n");
    ASSERT_TRUE(r.errors.empty());
    float cal[6];  // copied out: the packed record's floats may sit at any address
    std::memcpy(cal, r.script.frames[0].host->DisplayCalibration, sizeof cal);
    // Read as two rows of three, (1,0,0) and (0,1,0), this maps x to x and y to y. A record left
    // all zero would map each point to the origin instead.
    const float identity[6] = {1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(cal[i], identity[i]) << i;
}

TEST(SimScriptTest, ParamLineSetsBlockOrSilence) {
    vexitra::TouchParam block;
    // Gives neighbouring bytes different values, 0, 3, 6, 9 and on, cut to 8 bits. A shift by one
    // byte or swapped hex digits, such as 30 for 03, therefore fails the comparison below.
    for (std::size_t i = 0; i < sizeof block; ++i) reinterpret_cast<unsigned char*>(&block)[i] = i * 3;
    const std::string hex = hexText(&block, sizeof block);
    const ParseResult r = parseScript("frame usb=7\nframe usb=8\nparam usb=7 hex=" + hex +
                                      "\nparam usb=8 silent=1\n");
    ASSERT_TRUE(r.errors.empty()) << r.errors[0];
    EXPECT_EQ(std::memcmp(&r.script.frames[0].touchParam, &block, sizeof block), 0);
    // The two forms of the param line are separate: a hex block does not silence the frame, and
    // silent=1 on usb=8 does not touch usb=7.
    EXPECT_FALSE(r.script.frames[0].touchParamSilent);
    EXPECT_TRUE(r.script.frames[1].touchParamSilent);
}

TEST(SimScriptTest, TimedEventsAreSortedAndDefaulted) {
    // The times are out of order on purpose, and each optional key is given on one line and left
    // out on another, so both the sorting and the defaults are visible.
    const ParseResult r = parseScript(
        "frame usb=7 attached=0\n"
        "touch at=200 id=2 type=3 x=0.25 y=0.75 begin=0 commit=1\n"
        "touch at=100 port=40000 id=1 type=2 x=0.5 y=0.5\n"
        "mouse at=50 type=2 x=960 y=-5\n"
        "attach at=300 usb=7\n"
        "detach at=100 usb=7\n"
        "attach at=250 usb=7 after=\"setDump 7 0\" sent=1\n"
        "loop ms=4000\n");
    ASSERT_TRUE(r.errors.empty()) << r.errors[0];
    ASSERT_EQ(r.script.touches.size(), 2u);
    // The touch at 100 was written second but comes first after sorting. It omits begin and
    // commit, which default to 1, while the touch at 200 omits the port and gets 3333.
    const TouchEventSpec& first = r.script.touches[0];
    EXPECT_EQ(first.atMs, 100u);
    EXPECT_EQ(first.port, 40000);
    EXPECT_EQ(first.touchId, 1);
    EXPECT_EQ(first.eventType, 2);
    EXPECT_EQ(first.beginFrame, 1);
    EXPECT_EQ(first.commitFrame, 1);
    const TouchEventSpec& second = r.script.touches[1];
    EXPECT_EQ(second.port, 3333);
    EXPECT_FLOAT_EQ(second.x, 0.25f);
    EXPECT_FLOAT_EQ(second.y, 0.75f);
    EXPECT_EQ(second.beginFrame, 0);
    ASSERT_EQ(r.script.mice.size(), 1u);
    EXPECT_EQ(r.script.mice[0].y, -5);
    // Attach and detach lines share one list ordered by at alone: 300, 100, 250 becomes 100, 250,
    // 300. The entry with an after call is sorted by its number like the others.
    ASSERT_EQ(r.script.attachments.size(), 3u);
    EXPECT_FALSE(r.script.attachments[0].attach);
    EXPECT_EQ(r.script.attachments[0].atMs, 100u);
    EXPECT_EQ(r.script.attachments[0].afterCall, "") << "timed from the registration";
    EXPECT_FALSE(r.script.attachments[0].sent) << "posted";
    EXPECT_EQ(r.script.attachments[1].afterCall, "setDump 7 0");
    EXPECT_TRUE(r.script.attachments[1].sent);
    EXPECT_TRUE(r.script.attachments[2].attach);
    EXPECT_EQ(r.script.loopMs, 4000u);
}

// Each bad line is reported with its number and skipped; the good line after
// it still counts, so parsing carries on.
TEST(SimScriptTest, TouchOfAFrameNamesItsUsbInsteadOfAPort) {
    const ParseResult r = parseScript(
        "frame usb=7\n"
        "touch at=0 usb=7 id=1 type=2 x=0.5 y=0.5\n"
        "touch at=1 port=4000 id=1 type=2 x=0.5 y=0.5\n");
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    ASSERT_EQ(r.script.touches.size(), 2u);
    EXPECT_EQ(r.script.touches[0].usbIndex, 7);
    // -1 marks a touch that is addressed by port; a touch that names a frame carries that frame's
    // usb instead. Giving both on one line is rejected.
    EXPECT_EQ(r.script.touches[1].usbIndex, -1);
    EXPECT_EQ(r.script.touches[1].port, 4000);
}

TEST(SimScriptTest, BadLinesAreReportedAndSkipped) {
    struct Case {
        const char* line;
        const char* reason;  // part of the report
    };
    // Each line runs with usb=1 as the only frame declared before it. So usb=1 is a valid target
    // and a duplicate when declared again, while usb 5, 9 and 42 are unknown.
    const Case cases[] = {
        {"blink usb=3", "unknown directive 'blink'"},
        {"frame usb=3 colour=red", "unknown key 'colour'"},
        {"frame name=x", "missing 'usb'"},
        {"frame usb=seven", "not a number"},
        {"frame usb=3 xcells=70000", "out of range"},
        {"frame usb=1", "exists"},
        {"frame usb=3 usb=4", "given twice"},
        {"frame usb=3 name=\"open", "unterminated quote"},
        {"frame usb=3 name=\"a\"b", "after the closing quote"},
        {"frame usb", "has no value"},
        {"host usb=5 port=1", "no frame with usb=5"},
        {"host usb=1 port=70000", "out of range"},
        {"host usb=1 address=123456789012345678901", "longer than 19"},
        {"host usb=1 calibration=1,2,3", "six comma-separated"},
        {"param usb=1 hex=abcd", "hex digits"},
        {"param usb=1", "either hex or silent"},
        {"touch at=5 id=1 type=2 x=half y=0", "'x' is not a number"},
        {"touch id=1 type=2 x=0 y=0", "missing 'at'"},
        {"touch at=5 port=1 usb=1 id=1 type=2 x=0 y=0", "port or usb, not both"},
        {"touch at=5 usb=9 id=1 type=2 x=0 y=0", "no frame with usb=9"},
        {"mouse at=-1 type=2 x=0 y=0", "out of range"},
        {"loop ms=0", "out of range"},
        {"attach at=5 usb=42", "no frame with usb=42"},
        {"attach at=5 usb=1 after=\"\"", "'after' names no call"},
        {"detach at=5 usb=1 sent=2", "out of range"},
        {"detach at=5 usb=1 port=3333", "unknown key 'port'"},
        {"frame usb=3 dumpms=0", "out of range"},
        {"frame usb=3 dumpms=60001", "out of range"},
        {"frame usb=3 bootms=-1", "out of range"},
        {"frame usb=3 ack=-1", "out of range"},
        {"frame usb=3 sysinfo=2", "out of range"},
        {"levels usb=5 x=1", "no frame with usb=5"},
        {"levels usb=1 x=256", "out of range"},
        {"levels usb=1 x=1000", "separated by commas"},
        {"levels usb=1 x=1,,2", "separated by commas"},
        {"levels usb=1 x=1,", "separated by commas"},
        {"levels usb=1 x=1,a", "separated by commas"},
        {"levels usb=1 y=-1", "separated by commas"},
        {"levels usb=1 y=\" 1\"", "separated by commas"},
        {"levels usb=1 x=1 z=2", "unknown key 'z'"},
    };
    for (const Case& c : cases) {
        const ParseResult r =
            parseScript(std::string("frame usb=1 name=first\n") + c.line + "\nframe usb=2\n");
        SCOPED_TRACE(c.line);
        ASSERT_EQ(r.errors.size(), 1u);
        // rfind with start 0 can match only at position 0, so this is a test for the prefix.
        EXPECT_EQ(r.errors[0].rfind("line 2: ", 0), 0u) << r.errors[0];
        EXPECT_NE(r.errors[0].find(c.reason), std::string::npos) << r.errors[0];
        ASSERT_EQ(r.script.frames.size(), 2u);
        EXPECT_EQ(r.script.frames[0].name, "first");
        // A line is applied whole or not at all: host usb=1 port=70000 fails on its value and must
        // not leave an empty record behind.
        EXPECT_FALSE(r.script.frames[0].host.has_value());
        EXPECT_FALSE(r.script.frames[0].touchParamSilent);
        EXPECT_TRUE(r.script.frames[0].fixedLevelsX.empty());
        EXPECT_TRUE(r.script.frames[0].fixedLevelsY.empty());
        EXPECT_EQ(r.script.frames[1].usbIndex, 2);
        EXPECT_TRUE(r.script.touches.empty());
        EXPECT_TRUE(r.script.mice.empty());
        EXPECT_TRUE(r.script.attachments.empty());
        // 0 stands for no loop line, which is unambiguous because loop ms=0 is itself rejected.
        EXPECT_EQ(r.script.loopMs, 0u);
    }
}

TEST(SimScriptTest, FrameKeysOfDumpsBootLoaderAndFirmware) {
    const ParseResult r = parseScript(
        "frame usb=7\n"
        "frame usb=8 dumpms=20 sysinfo=0 bootms=0 ack=0 newver=\"2.00 beta\"\n"
        "frame usb=9 ack=12 sysinfo=1\n");
    ASSERT_TRUE(r.errors.empty()) << r.errors[0];
    const FrameSpec& plain = r.script.frames[0];
    EXPECT_EQ(plain.dumpMs, 50u);
    EXPECT_TRUE(plain.sysInfoAnswered);
    EXPECT_EQ(plain.bootMs, 300u);
    // -1 means no limit and comes only from the default, since ack=-1 in a script is out of range.
    // ack=0 is a real limit and must stay distinct from it.
    EXPECT_EQ(plain.ackLimit, -1) << "every step acknowledged";
    EXPECT_EQ(plain.upgradedVersion, "");
    const FrameSpec& scripted = r.script.frames[1];
    EXPECT_EQ(scripted.dumpMs, 20u);
    EXPECT_FALSE(scripted.sysInfoAnswered);
    EXPECT_EQ(scripted.bootMs, 0u);
    EXPECT_EQ(scripted.ackLimit, 0);
    EXPECT_EQ(scripted.upgradedVersion, "2.00 beta");
    EXPECT_EQ(r.script.frames[2].ackLimit, 12);
    EXPECT_TRUE(r.script.frames[2].sysInfoAnswered);
}

TEST(SimScriptTest, LevelsLineFixesTheFirstCellsOfItsFrame) {
    const ParseResult r = parseScript(
        "frame usb=7 xcells=4 ycells=2\n"
        "frame usb=8\n"
        "levels usb=7 x=10,0,10,3 y=1,1\n"
        "levels y=255\n"       // the frame declared last
        "levels usb=7 x=1,002\n"  // replaces both axes of usb 7
        "frame usb=9 xcells=2\n"
        "levels x=1,2,3\n"     // one more than the axis holds
        "levels usb=9 x= y=\n");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_NE(r.errors[0].find("line 7: 'x' has more levels than the axis has cells (2)"),
              std::string::npos)
        << r.errors[0];
    // The second levels line for usb 7 drops the old lists, so y becomes empty although the line
    // does not mention it. 002 is read as decimal 2.
    const std::vector<std::uint8_t> x7 = {1, 2}, none, y8 = {255};
    EXPECT_EQ(r.script.frames[0].fixedLevelsX, x7);
    EXPECT_EQ(r.script.frames[0].fixedLevelsY, none);
    EXPECT_EQ(r.script.frames[1].fixedLevelsX, none);
    EXPECT_EQ(r.script.frames[1].fixedLevelsY, y8);
    EXPECT_EQ(r.script.frames[2].fixedLevelsX, none);

    // A list exactly as long as its axis is still accepted: four levels for xcells=4 and two for
    // ycells=2.
    const ParseResult full = parseScript("frame usb=1 xcells=4 ycells=2\nlevels x=10,0,10,3 y=1,1\n");
    ASSERT_TRUE(full.errors.empty()) << full.errors[0];
    const std::vector<std::uint8_t> x = {10, 0, 10, 3}, y = {1, 1};
    EXPECT_EQ(full.script.frames[0].fixedLevelsX, x);
    EXPECT_EQ(full.script.frames[0].fixedLevelsY, y);
}

TEST(SimScriptTest, HostBeforeAnyFrameIsReported) {
    const ParseResult r = parseScript("host port=1\n");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_NE(r.errors[0].find("line 1"), std::string::npos);
}

TEST(SimScriptTest, GarbageNeverThrows) {
    // These aim at the edges of number reading: digits past 64 bits, a prefix or sign with no
    // digits after it, empty list items. Whether a line is reported does not matter here, only
    // that no exception escapes.
    const char* junk[] = {"=", "\"", "frame =", "frame \"usb=1\"", "touch at=99999999999999999999",
                          "frame usb=0x", "frame usb=-", "\x01\x02\xff", "####", "frame usb=1\r",
                          "frame usb=1 xcells=0\nlevels x=0", "levels x=,,,", "levels x=99999999999"};
    for (const char* line : junk) {
        EXPECT_NO_THROW(parseScript(line)) << line;
    }
    // A CRLF line ending is just a blank at the end of the line.
    EXPECT_TRUE(parseScript("frame usb=1\r\n").errors.empty());
}

TEST(SimScriptTest, DefaultTouchParamIsValidFullAreaIdentity) {
    const vexitra::TouchParam p = defaultTouchParam();
    EXPECT_EQ(+p.ValidMarker, vexitra::kTouchParamValidMarker);
    EXPECT_EQ(+p.CustVarMask, 0x4F);
    const std::int32_t identity[7] = {1, 0, 0, 0, 1, 0, 1};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(+p.Calibration[i], identity[i]) << i;
    EXPECT_EQ(+p.TouchArea[0], 0);
    EXPECT_EQ(+p.TouchArea[1], 0);
    // Together with the zeros above, the area spans the full device range on both axes.
    EXPECT_EQ(+p.TouchArea[2], vexitra::kDeviceUnitMax);
    EXPECT_EQ(+p.TouchArea[3], vexitra::kDeviceUnitMax);
}

}  // namespace
}  // namespace framesim
