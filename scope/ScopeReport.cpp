/*
 * Collects one frame of X and Y levels and saves it as an old-style binary Excel worksheet.
 * WriteReport drives the sequence: it arms the collection, waits while the dialog's dump handler
 * fills m_CollectX and m_CollectY, asks for a path, then has BuildReport compose the sheet in
 * memory and WriteBinaryFile store it. The records must be written in the order Bof, labels, Eof.
 * The collections and m_bCollect are shared with the LED check, which can run during the same
 * wait.
 */
#include "scope/ScopeReport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "scope/LedCheck.h"

namespace scope {

// The workbook entry names the file type in the operators' language
// (Korean, code page 949).
const char kReportFilter[] =
    "Microsoft Excel "
    "\xC5\xEB\xC7\xD5"
    " "
    "\xB9\xAE\xBC\xAD"
    "(.xls) |*.xls|All Files (*.*)|*.*||";

namespace {

// Low byte first, as the format requires: 0x0010 becomes 10 00.
void put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
}

// Sheet columns of one axis. X takes 1 to 3 and Y 5 to 7, which leaves column 4 empty between
// them.
struct AxisColumns {
    std::uint16_t side, index, value;
    const char* name;
};

void writeAxis(BiffWriter& biff, const std::vector<int>& values, const AxisColumns& columns,
               platform::DialogHost* host, int logId) {
    long long sum = 0;
    for (int v : values) sum += v;
    const std::size_t n = values.size();
    // An axis with nothing collected, or only zeros, keeps its headings but gets no rows and no
    // average. This also keeps n from being 0 in the division below, which drops the fraction: 0,
    // 10 and 25 average 11.
    if (n == 0 || sum <= 0) return;
    // Zero entries count in this average.
    const long long average = sum / static_cast<long long>(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (host) AppendLog(*host, logId, "", kLogRed);
        const auto row = static_cast<std::uint16_t>(i + 1);
        biff.Label(row, columns.side, columns.name);
        // The index counts from 0 within the collected window, so for a later module it is not the
        // cell's number on the device. Numbers are stored as text, the one cell type written here.
        biff.Label(row, columns.index, std::to_string(i));
        biff.Label(row, columns.value, std::to_string(values[i]));
    }
    // Values fill rows 1 to n below the headings and row n + 1 stays blank: three values put the
    // average in row 5.
    const auto averageRow = static_cast<std::uint16_t>(n + 2);
    biff.Label(averageRow, columns.side, "Average :");
    biff.Label(averageRow, columns.value, std::to_string(average));
}

}  // namespace

void BiffWriter::Bof() {
    put16(out_, 0x0009);
    put16(out_, 4);
    put16(out_, 0x0002);  // version
    put16(out_, 0x0010);  // worksheet
}

void BiffWriter::Label(std::uint16_t row, std::uint16_t column, const std::string& text) {
    // The length field is a single byte, so longer text is cut to 255 bytes.
    const std::size_t length = text.size() < 255 ? text.size() : 255;
    put16(out_, 0x0004);
    // The 8 covers row and column (2 bytes each), three attribute bytes and the length byte.
    // "X-Side" gives 14.
    put16(out_, static_cast<unsigned>(8 + length));
    put16(out_, row);
    put16(out_, column);
    out_.push_back(0);  // cell attributes
    out_.push_back(0);
    out_.push_back(0);
    out_.push_back(static_cast<std::uint8_t>(length));
    out_.insert(out_.end(), text.begin(), text.begin() + static_cast<long>(length));
}

void BiffWriter::Eof() {
    put16(out_, 0x000A);
    put16(out_, 0);
}

// With a null host the same bytes are built and nothing goes to the log.
std::vector<std::uint8_t> BuildReport(const std::vector<int>& collectX,
                                      const std::vector<int>& collectY,
                                      platform::DialogHost* host, int logId) {
    std::vector<std::uint8_t> bytes;
    BiffWriter biff(bytes);
    biff.Bof();
    biff.Label(0, 1, "X-Side");
    biff.Label(0, 2, "index");
    biff.Label(0, 3, "Value");
    biff.Label(0, 5, "Y-Side");
    biff.Label(0, 6, "index");
    biff.Label(0, 7, "Value");
    writeAxis(biff, collectX, {1, 2, 3, "X"}, host, logId);
    writeAxis(biff, collectY, {5, 6, 7, "Y"}, host, logId);
    biff.Eof();
    return bytes;
}

// Fields are padded with zeros, so names sort by time. There is no dot in the name, so
// ReportPathWithExtension adds the extension unless the operator types one.
std::string ReportSuggestedName(const LocalTime& now) {
    char text[96];
    std::snprintf(text, sizeof text, "(%04d-%02d-%02d-%02d-%02d)", now.year, now.month, now.day,
                  now.hour, now.minute);
    return text;
}

std::string ReportPathWithExtension(const std::string& chosen) {
    // The dot is looked for after the last separator only: "C:\v1.2\scan" gets ".xls", while
    // "scan.txt" stays as it is.
    const std::size_t separator = chosen.find_last_of("\\/");
    const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    if (chosen.find('.', nameStart) == std::string::npos) return chosen + ".xls";
    return chosen;
}

bool WriteBinaryFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                     std::string& error) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = std::strerror(errno ? errno : EACCES);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Saved before fclose, which may change errno.
    const int writeError = errno;
    // fclose comes first in the condition so the file is closed even after a short write. It can
    // fail by itself, because buffered bytes may reach the disk only then.
    if (std::fclose(file) != 0 || !written) {
        error = std::strerror(writeError ? writeError : EIO);
        return false;
    }
    return true;
}

ReportOutcome WriteReport(ScopeState& s, platform::DialogHost& host, int listId, int logId,
                          const LocalTime& now) {
    if (host.listSelectionMark(listId) < 0) return ReportOutcome::NoSelection;
    host.pause(200);
    const bool maximal = isMaximalMode(s.m_ScopeMode);
    s.m_bCollect = maximal ? 1 : 0;
    // ChartAxis appends only up to the window's count, so values left from an earlier run would
    // block the new frame.
    s.m_CollectX.clear();
    s.m_CollectY.clear();
    // Dumps are handled during the pause too: the collection may already be
    // complete and the LED check done (m_bCollect cleared) by its end.
    host.pause(200);
    // Tested after the collections were emptied, so a request in another mode discards the earlier
    // values too.
    if (!maximal) return ReportOutcome::NotMaximal;

    // Dumps keep arriving while the dialog is open; the report takes the
    // collections as they stand when it closes.
    std::string path = ReportSuggestedName(now);
    if (!host.saveFileDialogTitled(kReportDialogTitle, kReportFilter, "", path))
        return ReportOutcome::Cancelled;
    path = ReportPathWithExtension(path);

    std::string error;
    // Opened before the log lines are written, so a file that cannot be
    // created leaves the log as it was.
    errno = 0;
    // Append mode creates a missing file but leaves an existing one's content alone; the old
    // content is replaced when WriteBinaryFile opens the path.
    std::FILE* probe = std::fopen(path.c_str(), "ab");
    if (!probe) {
        error = std::strerror(errno ? errno : EACCES);
    } else {
        std::fclose(probe);
        const std::vector<std::uint8_t> bytes = BuildReport(s.m_CollectX, s.m_CollectY, &host, logId);
        if (WriteBinaryFile(path, bytes, error)) return ReportOutcome::Written;
    }
    // Reached when the probe fails and when the write fails; error holds the reason in both cases.
    std::printf("report %s not written: %s\n", path.c_str(), error.c_str());
    std::fflush(stdout);
    host.messageBox("Cannot create the report file " + path + ":\n" + error,
                    host.applicationName(), platform::kMbOk | platform::kMbIconWarning);
    return ReportOutcome::Failed;
}

}  // namespace scope
