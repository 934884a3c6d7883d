#pragma once
// LED check: lists in the log box every receiver of the collected X and Y
// windows whose level lies below a percentage of its axis's average, with
// the emitter that lights it and the module and position of both.
//
// Receivers and emitters are numbered from 1 (receiver R is cell R - 1).
// The average leaves zero entries out of the divisor, but zero entries are
// still compared with the cutline.

#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/DialogHost.h"
#include "scope/ScopeState.h"

namespace scope {

constexpr platform::Color kLogRed = platform::rgb(255, 0, 0);   // heading and X lines
constexpr platform::Color kLogBlue = platform::rgb(0, 0, 255);  // Y lines

constexpr char kLedCheckHeading[] = "----------- LED Check ------------";

struct LogLine {
    std::string text;  // without line end
    platform::Color color;
};

// The lines LedCheck writes, heading first; pure. Uses m_CollectX/Y,
// m_StartX/Y, m_ScopeMode, m_DumpAxis, m_MinAdcOPer/TPer and the cell
// counts, cells per module and tilts 1 and 2 of m_SysInfo. Does not look
// at m_bCollect.
std::vector<LogLine> LedCheckLines(const ScopeState& s);

// A rich edit holds 32767 characters unless told otherwise and then drops
// whatever is appended, without a word: a few hundred check lines would
// end the log. The log takes this many before it stops growing.
constexpr int kLogTextLimit = 16 * 1024 * 1024;

// Adds one line (text + "\r\n") in the colour at the end of the rich edit
// logId and keeps the end in view; raises the log's limit to kLogTextLimit.
void AppendLog(platform::DialogHost& host, int logId, const std::string& text,
               platform::Color color);

// The check: nothing when m_bCollect is 0; otherwise appends LedCheckLines
// to the log. OnReadDump calls it once both collections are complete and
// then clears m_bCollect itself.
void LedCheck(const ScopeState& s, platform::DialogHost& host, int logId);

// LED Check button: with no selection mark in list listId, nothing.
// Otherwise m_bCollect = 1 in modes 5, 7, 9 (else 0) and both collections
// are emptied.
void OnLedCheckButton(ScopeState& s, platform::DialogHost& host, int listId);

}  // namespace scope
