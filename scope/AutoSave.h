#pragma once
// Automatic file save: one tab-separated text file per device,
// "<section>_<row>.txt" in the process's current directory, that gains one
// column per save (the date, then one value per collected cell and the
// average of each axis). A cycle visits every listed device, last row
// first, two timer ticks per device; cycles start when the Auto File Save
// box is ticked and once a day at 23:00.
//
// Clock-dependent decisions take the time as an argument so that they can
// be tested; LocalTimeNow() gives the real one.

#include <string>
#include <vector>

#include "platform/DialogHost.h"
#include "scope/ScopeState.h"

namespace scope {

struct LocalTime {
    int year = 0, month = 0, day = 0;  // month and day from 1
    int hour = 0, minute = 0, second = 0;
};

LocalTime LocalTimeNow();

constexpr int kDailySaveTimerId = 1;  // started with the dialog, 1000 ms
constexpr int kAutoSaveTimerId = 2;   // runs while a cycle runs, 1000 ms
constexpr unsigned kAutoSaveTimerMs = 1000;

// Once-a-day trigger of timer 1. A tick in the minute 23:00 starts a cycle,
// once per date: a tick delayed past 23:00:00 by a busy window (the device
// selection blocks it for a second) still saves that day, and a second tick
// within the same minute does not start a second cycle.
class DailySaveTrigger {
public:
    bool Due(const LocalTime& now);

private:
    int lastYear_ = 0, lastMonth_ = 0, lastDay_ = 0;
};

// Starts a cycle over rowCount devices: m_AutoSaveRemaining = rowCount,
// m_AutoSavePhase = 0, timer 2 every 1000 ms. Nothing when rowCount < 1.
void StartAutoSaveCycle(ScopeState& s, platform::DialogHost& host, int rowCount);

// Auto File Save box clicked: when the list has rows and the box is now
// ticked, starts a cycle. Unticking leaves a running cycle alone.
void OnAutoFileSaveClicked(ScopeState& s, platform::DialogHost& host, int listId, int boxId);

// Timer 1 tick: starts a cycle when the box is ticked, the list has rows
// and the trigger is due.
void OnDailySaveTimer(ScopeState& s, platform::DialogHost& host, DailySaveTrigger& trigger,
                      int listId, int boxId, const LocalTime& now);

// What the dialog does on a tick of timer 2; the step has already updated
// m_AutoSaveRemaining and m_AutoSavePhase.
struct AutoSaveAction {
    enum Kind {
        // Timer 2 has been killed; the cycle is over.
        Finished,
        // Device of list row `row`: handle = item data of the row; check
        // radio "OT", uncheck the other four, m_DumpAxis = 0; setDump(handle,
        // 0x00 | 5); m_LastDumpCode = 5; trace "usbindexNo => %d\n" with the
        // handle. m_ScopeMode and the mode buttons stay as they are.
        SendMaximal,
        // Device of list row `row`: ReadDeviceIni(DeviceSectionName(row
        // text)); X Total and Y Total; empty m_CollectX and m_CollectY;
        // m_FileSaveIndex = row + 1; trace "m_FileSaveIndex => %d\n".
        ArmCollection,
    };
    Kind kind = Finished;
    int row = -1;
};
AutoSaveAction AutoSaveTimerStep(ScopeState& s, platform::DialogHost& host);

// The file name "<name>_<index>.txt", with the characters that Windows
// forbids in file names (path separators, ':' of drive letters, <>"|?*,
// control characters) replaced by '_', so that the file always lands in
// the directory it is meant for.
std::string AutoSaveFileName(const std::string& sectionName, int index);

// The layout lines of one save: "Date\t<date>", "X<j>\t<v>" per X entry,
// "XAvr\t<avg>", the same for Y; an axis whose collection is empty or sums
// to zero or less has no lines. labelled = false leaves out the labels
// (bare values). The average counts zero entries.
std::vector<std::string> AutoSaveLines(const std::string& date, const std::vector<int>& collectX,
                                       const std::vector<int>& collectY, bool labelled);

// The file after one more save, given its current content (empty when the
// file does not exist). The first save writes the labelled lines; later
// ones append a tab and the new value to each line, matching lines by
// their label, so no earlier line is ever dropped: an old line without a
// new value gets an empty cell, and a new label gets a line of its own
// (empty cells for the earlier saves) in label order. Lines end in CR LF.
std::string MergeAutoSave(const std::string& oldContent, const std::string& date,
                          const std::vector<int>& collectX, const std::vector<int>& collectY);

// "%04d:%02d:%02d" of the date.
std::string AutoSaveDate(const LocalTime& now);

// Adds one save to the daily file at path (created when missing): reads it,
// merges (MergeAutoSave) and puts the result in place by way of
// "<path>.new", which replaces the file in one step, so a failed write or a
// crash leaves the old file whole. A "<path>.new" without "<path>" is what
// a save cut short left: it is taken as the file. Returns "" or the message
// that says why the file could not be written.
std::string SaveDailyColumn(const std::string& path, const std::string& date,
                            const std::vector<int>& collectX, const std::vector<int>& collectY);

// Writes the file of row m_FileSaveIndex - 1 (section name from its list
// text) in directory (empty: current directory), tracing "=>%s   size=%d\n".
// When the file cannot be written, a message box says so and the file is
// left as it was. Returns whether it was written. The caller then sets
// m_FileSaveIndex = 0, unless the box let timer 2 arm another device.
bool WriteAutoSaveFile(const ScopeState& s, platform::DialogHost& host, int listId,
                       const LocalTime& now, const std::string& directory = "");

}  // namespace scope
