#pragma once
// File Report: a small worksheet in the BIFF2 format of ".xls" files, every
// cell a text label, with the X collection in columns 1 to 3 and the Y
// collection in columns 5 to 7.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/DialogHost.h"
#include "scope/AutoSave.h"
#include "scope/ScopeState.h"

namespace scope {

constexpr char kReportDialogTitle[] = "Export Report File As";
// "Microsoft Excel <workbook in Korean, code page 949>(.xls) |*.xls|All Files (*.*)|*.*||"
extern const char kReportFilter[];

// Appends BIFF2 records to a byte buffer: BOF (worksheet), LABEL, EOF.
class BiffWriter {
public:
    explicit BiffWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void Bof();
    // A label longer than 255 bytes keeps its first 255 bytes (the length is
    // one byte).
    void Label(std::uint16_t row, std::uint16_t column, const std::string& text);
    void Eof();

private:
    std::vector<std::uint8_t>& out_;
};

// The whole worksheet for the two collections; also appends one empty red
// line to the log per collected entry of each written axis, when host is
// given.
std::vector<std::uint8_t> BuildReport(const std::vector<int>& collectX,
                                      const std::vector<int>& collectY,
                                      platform::DialogHost* host = nullptr, int logId = 0);

// "(%04d-%02d-%02d-%02d-%02d)" of year, month, day, hour, minute.
std::string ReportSuggestedName(const LocalTime& now);

// The chosen path with ".xls" appended when its file name has no extension.
std::string ReportPathWithExtension(const std::string& chosen);

// Writes the bytes to path (created or truncated); false with a reason in
// error when it cannot.
bool WriteBinaryFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                     std::string& error);

enum class ReportOutcome { NoSelection, NotMaximal, Cancelled, Written, Failed };

// File Report button 1043. With no selection mark in list listId, nothing.
// Otherwise pauses 200 ms, arms m_bCollect (modes 5, 7, 9), empties both
// collections, pauses 200 ms; outside those modes stops there. Then asks
// for a path with the save dialog (the window keeps handling dumps while
// it is open, so the collections fill) and writes the report from the
// collections as they are when the dialog closes. A file that cannot be
// created is reported in a message box.
ReportOutcome WriteReport(ScopeState& s, platform::DialogHost& host, int listId, int logId,
                          const LocalTime& now);

}  // namespace scope
