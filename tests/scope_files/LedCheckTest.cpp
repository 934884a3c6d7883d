// LED check: which receivers are listed, with which emitter, module and
// position, and what reaches the log box.

#include <gtest/gtest.h>

#include "scope/LedCheck.h"
#include "tests/support/FakeDialogHost.h"

namespace {

using scope::LedCheckLines;
using scope::ScopeState;

constexpr int kLog = 1002;
constexpr int kList = 1037;

ScopeState maximalState(std::vector<int> x, std::vector<int> y = {}) {
    ScopeState s;
    s.m_ScopeMode = scope::MaximalIr;
    s.m_CollectX = std::move(x);
    s.m_CollectY = std::move(y);
    s.m_SysInfo.X_CELL_SIZE = 150;
    s.m_SysInfo.Y_CELL_SIZE = 100;
    return s;
}

std::vector<std::string> texts(const std::vector<scope::LogLine>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.text);
    return out;
}

TEST(LedCheck, AverageLeavesZerosOutAndComparesThemAtBothThresholds) {
    ScopeState s = maximalState({400, 0, 400, 100});
    s.m_MinAdcOPer = 33;  // average 900 / 3 = 300, cutline 99
    EXPECT_EQ(texts(LedCheckLines(s)),
              (std::vector<std::string>{
                  "----------- LED Check ------------",
                  "(cutline:99) aver:300 => X index(S:2 R:2)  S(1)(2) / R(1)(2) -> 0",
              }));

    s.m_MinAdcOPer = 50;  // cutline 150
    EXPECT_EQ(texts(LedCheckLines(s)),
              (std::vector<std::string>{
                  "----------- LED Check ------------",
                  "(cutline:150) aver:300 => X index(S:2 R:2)  S(1)(2) / R(1)(2) -> 0",
                  "(cutline:150) aver:300 => X index(S:4 R:4)  S(1)(4) / R(1)(4) -> 100",
              }));
}

// The average is an integer division, and a level exactly on the cut line
// is not weak. Averages with a remainder tell the integer division from a
// float one (which would print 402 and, at 100 %, cut at 401.5).
TEST(LedCheck, TheAverageIsAnIntegerDivisionAndTheCutLineItselfPasses) {
    struct Case {
        const char* what;
        std::vector<int> x;
        int percent;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"803 / 2 = 401 (not 401.5)", {400, 403}, 100,
         {"(cutline:401) aver:401 => X index(S:1 R:1)  S(1)(1) / R(1)(1) -> 400"}},
        {"a level on the cut line is not listed", {401, 403, 399}, 100,
         {"(cutline:401) aver:401 => X index(S:3 R:3)  S(1)(3) / R(1)(3) -> 399"}},
        {"just below it is", {400, 402, 401}, 100,
         {"(cutline:401) aver:401 => X index(S:1 R:1)  S(1)(1) / R(1)(1) -> 400"}},
    };
    for (const Case& c : cases) {
        ScopeState s = maximalState(c.x);
        s.m_SysInfo.X_MODULE_CELL = 0;
        s.m_MinAdcOPer = c.percent;
        std::vector<std::string> want{"----------- LED Check ------------"};
        want.insert(want.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(texts(LedCheckLines(s)), want) << c.what;
    }
}

TEST(LedCheck, TiltModesUseTheirOwnThreshold) {
    ScopeState s = maximalState({400, 0, 400, 100});
    s.m_ScopeMode = scope::LeftTiltMaximal;
    s.m_MinAdcOPer = 0;   // would list nothing
    s.m_MinAdcTPer = 50;  // cutline 150
    EXPECT_EQ(LedCheckLines(s).size(), 3u);
}

TEST(LedCheck, EmitterFollowsTheDumpAxisAndStaysInsideTheAxis) {
    struct Case {
        int axis;
        int tilt1, tilt2;
        int start;
        std::vector<std::string> listed;  // S:R pairs of the weak entries listed
    };
    // Every entry is weak (0 against an average from the one strong entry).
    const Case cases[] = {
        // TR1 with tilt 3: receivers 1..4 give S = -3..0; only S = 0 is kept.
        {scope::TR1, 3, 0, 0, {"S:0 R:4"}},
        {scope::OT, 3, 0, 0, {"S:1 R:1", "S:2 R:2", "S:3 R:3", "S:4 R:4"}},
        {scope::TL1, 3, 0, 0, {"S:4 R:1", "S:5 R:2", "S:6 R:3", "S:7 R:4"}},
        {scope::TL2, 0, 2, 0, {"S:3 R:1", "S:4 R:2", "S:5 R:3", "S:6 R:4"}},
        {scope::TR2, 0, 1, 0, {"S:0 R:2", "S:1 R:3", "S:2 R:4"}},
        // Near the end of the axis: S may equal the cell count, not exceed it.
        {scope::TL1, 2, 0, 146, {"S:149 R:147", "S:150 R:148"}},
    };
    for (const Case& c : cases) {
        ScopeState s = maximalState({0, 0, 0, 0, 4000});
        s.m_DumpAxis = c.axis;
        s.m_SysInfo.X_TILT1 = static_cast<std::uint8_t>(c.tilt1);
        s.m_SysInfo.X_TILT2 = static_cast<std::uint8_t>(c.tilt2);
        s.m_StartX = c.start;
        std::vector<std::string> listed;
        for (const auto& line : LedCheckLines(s)) {
            auto at = line.text.find("index(");
            if (at == std::string::npos) continue;
            std::string pair = line.text.substr(at + 6, line.text.find(')', at) - at - 6);
            // The fifth entry (strong) is never weak.
            listed.push_back(pair);
        }
        EXPECT_EQ(listed, c.listed) << "axis " << c.axis << " start " << c.start;
    }
}

TEST(LedCheck, ModuleAndPositionPutTheLastCellOfAModuleInThatModule) {
    ScopeState s = maximalState(std::vector<int>(18, 0));
    s.m_CollectX.push_back(100000);
    s.m_SysInfo.X_MODULE_CELL = 16;
    std::vector<std::string> lines = texts(LedCheckLines(s));
    ASSERT_GE(lines.size(), 18u);
    // Receiver 16: module 1, position 0; receiver 17: module 2, position 1.
    EXPECT_NE(lines[16].find("index(S:16 R:16)  S(1)(0) / R(1)(0)"), std::string::npos) << lines[16];
    EXPECT_NE(lines[17].find("index(S:17 R:17)  S(2)(1) / R(2)(1)"), std::string::npos) << lines[17];

    s.m_SysInfo.X_MODULE_CELL = 0;  // one module holding everything
    lines = texts(LedCheckLines(s));
    EXPECT_NE(lines[17].find("S(1)(17) / R(1)(17)"), std::string::npos) << lines[17];
}

TEST(LedCheck, YLinesAreBlueAndUseTheYLayout) {
    ScopeState s = maximalState({}, {0, 800});
    s.m_StartY = 10;
    s.m_SysInfo.Y_MODULE_CELL = 8;
    const auto lines = LedCheckLines(s);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].color, scope::kLogRed);
    EXPECT_EQ(lines[1].text,
              "(cutline:264) aver:800 => Y index(S:11 R:11)  S(2)(3) / R(2)(3) -> 0");
    EXPECT_EQ(lines[1].color, scope::kLogBlue);
}

TEST(LedCheck, AnAxisWithoutLightListsNothing) {
    for (const std::vector<int>& x : {std::vector<int>{}, std::vector<int>{0, 0, 0}}) {
        ScopeState s = maximalState(x, {0, 0});
        EXPECT_EQ(LedCheckLines(s).size(), 1u);  // the heading only
    }
}

TEST(LedCheck, OutsideThresholdsFromTheSettingsFileDoNotOverflow) {
    ScopeState s = maximalState({10200, 0});
    for (int percent : {2147483647, -2147483647 - 1}) {
        s.m_MinAdcOPer = percent;
        EXPECT_NO_FATAL_FAILURE(LedCheckLines(s));
    }
}

TEST(LedCheck, ButtonArmsOnlyInMaximalModesAndTheLogGetsHeadingAndLines) {
    testsupport::FakeDialogHost host;
    host.listInsertRow(kList, 0, "Panel", 0);

    ScopeState s = maximalState({1, 2, 3});
    s.m_ScopeMode = scope::AmbientIr;
    scope::OnLedCheckButton(s, host, kList);  // no selection mark: nothing
    EXPECT_EQ(s.m_CollectX.size(), 3u);

    host.listSelectRow(kList, 0);
    scope::OnLedCheckButton(s, host, kList);
    EXPECT_EQ(s.m_bCollect, 0);
    EXPECT_TRUE(s.m_CollectX.empty());
    scope::LedCheck(s, host, kLog);  // disarmed: no heading
    EXPECT_EQ(host.control(kLog), nullptr);

    for (int mode : {scope::MaximalIr, scope::LeftTiltMaximal, scope::RightTiltMaximal}) {
        s.m_ScopeMode = mode;
        s.m_bCollect = 0;
        scope::OnLedCheckButton(s, host, kList);
        EXPECT_EQ(s.m_bCollect, 1) << mode;
    }
    s.m_CollectX = {400, 0, 400, 100};
    scope::LedCheck(s, host, kLog);
    const auto* log = host.control(kLog);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->richText,
              "----------- LED Check ------------\r\n"
              "(cutline:60) aver:300 => X index(S:2 R:2)  S(1)(2) / R(1)(2) -> 0\r\n");
    EXPECT_EQ(log->richColors, (std::vector<platform::Color>{scope::kLogRed, scope::kLogRed}));
    // Far beyond the rich edit's default of 32767 characters.
    EXPECT_EQ(host.textLimit(kLog), scope::kLogTextLimit);
}

}  // namespace
