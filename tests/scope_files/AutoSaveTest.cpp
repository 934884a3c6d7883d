// Automatic file save: the daily file's layout, how later saves add a
// column without losing a line, the file name, and the timers' cycle.

#include <gtest/gtest.h>

#include "scope/AutoSave.h"
#include "tests/scope_files/TempDir.h"
#include "tests/support/FakeDialogHost.h"

namespace {

using scope::LocalTime;
using scope::MergeAutoSave;
using scopefiles_test::TempDir;

constexpr int kList = 1037;
constexpr int kBox = 1055;

TEST(AutoSaveFile, FirstAndSecondSave) {
    const std::string first = MergeAutoSave("", "2026:12:15", {400, 0, 800}, {40, 40});
    EXPECT_EQ(first,
              "Date\t2026:12:15\r\n"
              "X0\t400\r\nX1\t0\r\nX2\t800\r\nXAvr\t400\r\n"
              "Y0\t40\r\nY1\t40\r\nYAvr\t40\r\n");
    const std::string second = MergeAutoSave(first, "2026:12:16", {40, 80, 120}, {0, 10});
    EXPECT_EQ(second,
              "Date\t2026:12:15\t2026:12:16\r\n"
              "X0\t400\t40\r\nX1\t0\t80\r\nX2\t800\t120\r\nXAvr\t400\t80\r\n"
              "Y0\t40\t0\r\nY1\t40\t10\r\nYAvr\t40\t5\r\n");
}

TEST(AutoSaveFile, LinesWithoutLightAreLeftOutOfTheFirstSave) {
    EXPECT_EQ(MergeAutoSave("", "d", {0, 0}, {}), "Date\td\r\n");
    EXPECT_EQ(MergeAutoSave("", "d", {}, {10, -20}), "Date\td\r\n");  // sum not positive
}

TEST(AutoSaveFile, ChangedLineCountsKeepEveryOldLineAndLeaveEmptyCells) {
    const std::string day1 = MergeAutoSave("", "d1", {10, 20}, {30});
    struct Case {
        const char* what;
        std::vector<int> x, y;
        std::string expected;
    };
    const Case cases[] = {
        {"X had no light",
         {0, 0},
         {60},
         "Date\td1\td2\r\nX0\t10\t\r\nX1\t20\t\r\nXAvr\t15\t\r\n"
         "Y0\t30\t60\r\nYAvr\t30\t60\r\n"},
        {"X window grew",
         {1, 2, 3},
         {60},
         "Date\td1\td2\r\nX0\t10\t1\r\nX1\t20\t2\r\nX2\t\t3\r\nXAvr\t15\t2\r\n"
         "Y0\t30\t60\r\nYAvr\t30\t60\r\n"},
        {"X window shrank, Y grew",
         {5},
         {60, 70},
         "Date\td1\td2\r\nX0\t10\t5\r\nX1\t20\t\r\nXAvr\t15\t5\r\n"
         "Y0\t30\t60\r\nY1\t\t70\r\nYAvr\t30\t65\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MergeAutoSave(day1, "d2", c.x, c.y), c.expected) << c.what;

    // A third day after an uneven one stays in its own column.
    const std::string day2 = MergeAutoSave(day1, "d2", {}, {60, 70});
    EXPECT_EQ(MergeAutoSave(day2, "d3", {7, 8}, {}),
              "Date\td1\td2\td3\r\nX0\t10\t\t7\r\nX1\t20\t\t8\r\nXAvr\t15\t\t7\r\n"
              "Y0\t30\t60\t\r\nY1\t\t70\t\r\nYAvr\t30\t65\t\r\n");
}

TEST(AutoSaveFile, ForeignLinesAreKept) {
    struct Case {
        const char* what;
        std::string old;
        std::string expected;  // after a save of X {9}
    };
    const Case cases[] = {
        {"a note line, LF line ends, no final line end, a repeated label",
         "Date\td1\nnote\nX0\t5\nX0\t6",
         "Date\td1\td2\r\nnote\t\t\r\nX0\t5\t9\r\nX0\t6\t\r\nXAvr\t\t9\r\n"},
        // The earlier saves' columns are counted on the widest line, not
        // the first: the new value goes in the fourth column everywhere.
        {"a narrower note first",
         "note\tn\r\nDate\td1\td2\r\nX0\t5\t6\r\n",
         "note\tn\t\t\r\nDate\td1\td2\td3\r\nX0\t5\t6\t9\r\nXAvr\t\t\t9\r\n"},
    };
    for (const Case& c : cases) {
        const std::string date = c.old.find("d2") == std::string::npos ? "d2" : "d3";
        EXPECT_EQ(MergeAutoSave(c.old, date, {9}, {}), c.expected) << c.what;
    }
}

TEST(AutoSaveFile, NamesStayInsideTheSaveDirectory) {
    struct Case {
        const char* section;
        const char* file;
    };
    const Case cases[] = {
        {"Panel", "Panel_2.txt"},
        {"../../etc/x", ".._.._etc_x_2.txt"},
        {"..\\..\\Windows\\x", ".._.._Windows_x_2.txt"},
        {"C:x", "C_x_2.txt"},
        {"a<b>c:d\"e|f?g*h", "a_b_c_d_e_f_g_h_2.txt"},
        {"line\r\nbreak", "line__break_2.txt"},
        {"..", ".._2.txt"},
        {"", "_2.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(scope::AutoSaveFileName(c.section, 2), c.file);
}

TEST(AutoSaveFile, WritesTheFileOfTheRowAndReportsAFailure) {
    TempDir temp;
    testsupport::FakeDialogHost host;
    host.setApplicationName("LumivaneX");
    host.listInsertRow(kList, 0, "Other", 0);
    host.listInsertRow(kList, 1, "../Panel/Rev2", 0);  // section "..", file ".._2.txt"
    scope::ScopeState s;
    s.m_FileSaveIndex = 2;
    s.m_CollectX = {400, 0, 800};
    s.m_CollectY = {40, 40};
    const LocalTime day1{2026, 12, 15, 23, 0, 3};
    ASSERT_TRUE(scope::WriteAutoSaveFile(s, host, kList, day1, temp.dir()));
    ASSERT_TRUE(scope::WriteAutoSaveFile(s, host, kList, {2026, 12, 16, 23, 0, 3}, temp.dir()));
    EXPECT_EQ(scopefiles_test::readFile(temp.file(".._2.txt")),
              "Date\t2026:12:15\t2026:12:16\r\nX0\t400\t400\r\nX1\t0\t0\r\nX2\t800\t800\r\n"
              "XAvr\t400\t400\r\nY0\t40\t40\r\nY1\t40\t40\r\nYAvr\t40\t40\r\n");
    EXPECT_TRUE(host.messages().empty());

    ASSERT_FALSE(scope::WriteAutoSaveFile(s, host, kList, day1, temp.file("no-such-dir/")));
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_NE(host.messages()[0].text.find("Cannot write the file"), std::string::npos);
    EXPECT_EQ(host.messages()[0].caption, "LumivaneX");
}

// A save cut short after writing "<file>.new" but before it took the
// file's place leaves only the ".new": it holds the whole history, so the
// next save goes on from it instead of starting the file afresh. With the
// file there, a ".new" is the leftover of a failed write and is ignored.
TEST(AutoSaveFile, ASaveCutShortLeavesItsHistoryForTheNext) {
    TempDir temp;
    const std::string path = temp.file("Panel_1.txt");
    const std::string history = "Date\t2026:12:14\r\nX0\t400\r\nXAvr\t400\r\n";
    std::ofstream(path + ".new", std::ios::binary) << history;
    ASSERT_EQ(scope::SaveDailyColumn(path, "2026:12:15", {40}, {}), "");
    EXPECT_EQ(scopefiles_test::readFile(path),
              "Date\t2026:12:14\t2026:12:15\r\nX0\t400\t40\r\nXAvr\t400\t40\r\n");
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));

    std::ofstream(path + ".new", std::ios::binary) << "Date\tjunk\r\n";
    ASSERT_EQ(scope::SaveDailyColumn(path, "2026:12:16", {5}, {}), "");
    EXPECT_EQ(scopefiles_test::readFile(path),
              "Date\t2026:12:14\t2026:12:15\t2026:12:16\r\nX0\t400\t40\t5\r\n"
              "XAvr\t400\t40\t5\r\n");

    // A directory in the file's place is reported, not read.
    const std::string taken = temp.file("Taken_1.txt");
    std::filesystem::create_directories(taken + "/inside");
    EXPECT_NE(scope::SaveDailyColumn(taken, "2026:12:15", {40}, {}).find("Cannot write the file"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(taken + "/inside"));
}

TEST(AutoSaveTimers, DailyTriggerFiresOnceInTheMinuteOfElevenPm) {
    scope::DailySaveTrigger trigger;
    EXPECT_FALSE(trigger.Due({2026, 12, 15, 22, 59, 59}));
    EXPECT_TRUE(trigger.Due({2026, 12, 15, 23, 0, 0}));
    EXPECT_FALSE(trigger.Due({2026, 12, 15, 23, 0, 0}));  // a second tick in the same second
    EXPECT_FALSE(trigger.Due({2026, 12, 15, 23, 0, 30}));
    EXPECT_FALSE(trigger.Due({2026, 12, 15, 23, 1, 0}));
    // A tick delayed past 23:00:00 still saves the next day.
    EXPECT_TRUE(trigger.Due({2026, 12, 16, 23, 0, 1}));
    EXPECT_FALSE(trigger.Due({2026, 12, 17, 11, 0, 0}));
}

TEST(AutoSaveTimers, BoxAndDailyTimerStartACycleOverAllRows) {
    testsupport::FakeDialogHost host;
    scope::ScopeState s;
    scope::DailySaveTrigger trigger;
    const LocalTime elevenPm{2026, 12, 15, 23, 0, 0};

    host.setChecked(kBox, true);
    scope::OnAutoFileSaveClicked(s, host, kList, kBox);  // no rows: nothing
    scope::OnDailySaveTimer(s, host, trigger, kList, kBox, elevenPm);
    EXPECT_TRUE(host.timers().empty());

    host.listInsertRow(kList, 0, "A", 0);
    host.listInsertRow(kList, 1, "B/x", 0);
    host.setChecked(kBox, false);
    scope::OnAutoFileSaveClicked(s, host, kList, kBox);  // unticked: nothing
    scope::OnDailySaveTimer(s, host, trigger, kList, kBox, elevenPm);
    EXPECT_TRUE(host.timers().empty());

    host.setChecked(kBox, true);
    scope::OnDailySaveTimer(s, host, trigger, kList, kBox, {2026, 12, 15, 22, 0, 0});
    EXPECT_TRUE(host.timers().empty());
    scope::OnDailySaveTimer(s, host, trigger, kList, kBox, elevenPm);
    EXPECT_EQ(host.timers().at(scope::kAutoSaveTimerId), 1000u);
    EXPECT_EQ(s.m_AutoSaveRemaining, 2);
    EXPECT_EQ(s.m_AutoSavePhase, 0);

    // Two ticks per device, last row first, then the timer stops.
    using K = scope::AutoSaveAction;
    const std::pair<K::Kind, int> expected[] = {
        {K::SendMaximal, 1}, {K::ArmCollection, 1}, {K::SendMaximal, 0},
        {K::ArmCollection, 0}, {K::Finished, -1}};
    for (const auto& [kind, row] : expected) {
        const scope::AutoSaveAction a = scope::AutoSaveTimerStep(s, host);
        EXPECT_EQ(a.kind, kind);
        EXPECT_EQ(a.row, row);
    }
    EXPECT_EQ(host.timers().count(scope::kAutoSaveTimerId), 0u);

    scope::OnAutoFileSaveClicked(s, host, kList, kBox);  // ticking starts one at once
    EXPECT_EQ(s.m_AutoSaveRemaining, 2);
    EXPECT_EQ(host.timers().count(scope::kAutoSaveTimerId), 1u);
}

TEST(AutoSaveTimers, DateText) {
    EXPECT_EQ(scope::AutoSaveDate({2026, 1, 2, 0, 0, 0}), "2026:01:02");
}

}  // namespace
