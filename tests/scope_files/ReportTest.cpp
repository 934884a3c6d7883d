// File Report: the BIFF2 records byte for byte, the sheet's layout, and the
// button's flow through the save dialog.

#include <gtest/gtest.h>

#include <functional>

#include "scope/ScopeReport.h"
#include "tests/scope_files/TempDir.h"
#include "tests/support/FakeDialogHost.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using scopefiles_test::TempDir;

constexpr int kLog = 1002;
constexpr int kList = 1037;

// A BIFF2 LABEL record as the sheet must hold it.
Bytes label(int row, int column, const std::string& text) {
    Bytes b;
    // Every 16-bit field goes out low byte first, so row 0x0102 becomes 02 01.
    auto put16 = [&](std::size_t v) {
        b.push_back(static_cast<std::uint8_t>(v & 0xff));
        b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
    };
    put16(0x0004);
    // The record length leaves out the four bytes of type and length: row 2, column 2, attributes
    // 3 and the text's length byte 1 make 8. "Average :" has 9 characters and gives 17, or 0x11.
    put16(8 + text.size());
    put16(static_cast<std::size_t>(row));
    put16(static_cast<std::size_t>(column));
    b.push_back(0x00);  // cell attributes
    b.push_back(0x00);
    b.push_back(0x00);
    b.push_back(static_cast<std::uint8_t>(text.size()));
    for (char c : text) b.push_back(static_cast<std::uint8_t>(c));
    return b;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Both records open with a 16-bit type and a 16-bit payload length. The opening record carries
// four payload bytes, the closing one none.
const Bytes kBof = {0x09, 0x00, 0x04, 0x00, 0x02, 0x00, 0x10, 0x00};
const Bytes kEof = {0x0A, 0x00, 0x00, 0x00};

TEST(BiffWriter, RecordsByteForByte) {
    Bytes out;
    scope::BiffWriter biff(out);
    biff.Bof();
    // The row has two different non-zero bytes, so a writer that swapped them or dropped the high
    // one would fail here.
    biff.Label(0x0102, 0x0007, "Average :");
    biff.Eof();
    EXPECT_EQ(out, concat({kBof,
                           {0x04, 0x00, 0x11, 0x00, 0x02, 0x01, 0x07, 0x00, 0x00, 0x00, 0x00, 0x09,
                            'A', 'v', 'e', 'r', 'a', 'g', 'e', ' ', ':'},
                           kEof}));
}

TEST(BiffWriter, ALabelKeepsAtMostWhatItsLengthByteCanSay) {
    Bytes out;
    // The text has to be cut before either length is written: 255 characters give a record length
    // of 263 and 12 + 255 = 267 bytes in all. Lengths taken from the uncut 300 would make a reader
    // lose its place in the stream.
    scope::BiffWriter(out).Label(1, 1, std::string(300, 'a'));
    ASSERT_EQ(out.size(), 12u + 255u);
    EXPECT_EQ(out[2], 8 + 255 - 256);  // 263 = 0x0107
    EXPECT_EQ(out[3], 0x01);
    EXPECT_EQ(out[11], 255);
}

// These six labels start every sheet, even one without data. Columns 0 and 4 get no record at all.
Bytes header() {
    return concat({kBof, label(0, 1, "X-Side"), label(0, 2, "index"), label(0, 3, "Value"),
                   label(0, 5, "Y-Side"), label(0, 6, "index"), label(0, 7, "Value")});
}

TEST(Report, XBlockCountsZeroInTheAverageAndLeavesARowEmpty) {
    // The records are ordered by block, not by row: all of X with its average, then all of Y. An
    // average sits two rows below its last entry, so three X entries put it in row 5 and one Y
    // entry in row 3. The X average is (400 + 0 + 800) / 3 = 400; numbers are written as text
    // labels.
    const Bytes expected = concat({header(),
                                   label(1, 1, "X"), label(1, 2, "0"), label(1, 3, "400"),
                                   label(2, 1, "X"), label(2, 2, "1"), label(2, 3, "0"),
                                   label(3, 1, "X"), label(3, 2, "2"), label(3, 3, "800"),
                                   label(5, 1, "Average :"), label(5, 3, "400"),
                                   label(1, 5, "Y"), label(1, 6, "0"), label(1, 7, "40"),
                                   label(3, 5, "Average :"), label(3, 7, "40"),
                                   kEof});
    EXPECT_EQ(scope::BuildReport({400, 0, 800}, {40}), expected);
}

TEST(Report, AnAxisWithoutLightIsLeftOut) {
    // An empty collection and one holding only zeros are treated alike: no entries and no average
    // row.
    EXPECT_EQ(scope::BuildReport({}, {0, 0}), concat({header(), kEof}));
}

TEST(Report, SuggestedNameAndExtension) {
    // The seconds are dropped, and the smaller fields are padded to two digits.
    EXPECT_EQ(scope::ReportSuggestedName({2026, 3, 7, 9, 5, 59}), "(2026-03-07-09-05)");
    struct Case {
        const char* chosen;
        const char* written;
    };
    // An extension counts only in the last path component, after either kind of slash. A dot in a
    // directory name must not stop .xls from being added, and an extension the user typed stays.
    const Case cases[] = {
        {"C:\\reports\\frame", "C:\\reports\\frame.xls"},
        {"C:\\reports\\frame.txt", "C:\\reports\\frame.txt"},
        {"C:\\rep.orts\\frame", "C:\\rep.orts\\frame.xls"},
        {"/tmp/a.b/report", "/tmp/a.b/report.xls"},
        {"(2026-03-07-09-05)", "(2026-03-07-09-05).xls"},
    };
    for (const Case& c : cases) EXPECT_EQ(scope::ReportPathWithExtension(c.chosen), c.written);
}

// The save dialog of a real window keeps dispatching dumps; this one runs
// a step of the test while it is "open" and records what it was asked.
class SaveDialogHost : public testsupport::FakeDialogHost {
public:
    bool saveFileDialogTitled(const std::string& title, const std::string& filter,
                              const std::string& defaultExt, std::string& path) override {
        title_ = title;
        filter_ = filter;
        defaultExt_ = defaultExt;
        // On entry path holds the suggested name. It has to be copied before the base call, which
        // receives the same reference for the answer.
        suggested_ = path;
        // Tests that need no step leave this empty, and calling an empty std::function would
        // throw.
        if (whileOpen) whileOpen();
        return saveFileDialog(filter, defaultExt, path);
    }
    std::function<void()> whileOpen;
    std::string title_, filter_, defaultExt_, suggested_;
};

TEST(Report, ButtonCollectsWhileTheDialogIsOpenAndWritesTheSheet) {
    TempDir temp;
    SaveDialogHost host;
    host.listInsertRow(kList, 0, "Panel", 0);
    host.listSelectRow(kList, 0);
    scope::ScopeState s;
    s.m_ScopeMode = scope::MaximalIr;
    // Leftovers from before the click; they must be gone by the time the dialog opens and must not
    // reach the sheet.
    s.m_CollectX = {1, 2};
    // Stands in for dumps arriving while the dialog is up. Collection has to be armed and emptied
    // before the dialog call, and the sheet built only after it returns.
    host.whileOpen = [&] {
        EXPECT_EQ(s.m_bCollect, 1);
        EXPECT_TRUE(s.m_CollectX.empty());
        s.m_CollectX = {400, 0, 800};
        s.m_CollectY = {40};
    };
    host.queueFileDialogAnswer(temp.file("report"));
    EXPECT_EQ(scope::WriteReport(s, host, kList, kLog, {2026, 12, 16, 23, 4, 1}),
              scope::ReportOutcome::Written);
    EXPECT_EQ(host.pauses(), (std::vector<unsigned>{200, 200}));
    EXPECT_EQ(host.title_, "Export Report File As");
    EXPECT_EQ(host.suggested_, "(2026-12-16-23-04)");
    // The dialog gets no default extension, so the answer "report" turns into report.xls
    // afterwards.
    EXPECT_EQ(host.defaultExt_, "");
    EXPECT_EQ(host.filter_, std::string("Microsoft Excel \xC5\xEB\xC7\xD5 \xB9\xAE\xBC\xAD"
                                        "(.xls) |*.xls|All Files (*.*)|*.*||"));
    const std::string written = scopefiles_test::readFile(temp.file("report.xls"));
    // This only shows that the button writes what BuildReport returns; the layout itself is pinned
    // by the tests above.
    const Bytes expected = scope::BuildReport({400, 0, 800}, {40});
    EXPECT_EQ(Bytes(written.begin(), written.end()), expected);
    // One empty red log line per listed entry.
    ASSERT_NE(host.control(kLog), nullptr);
    // Three X entries and one Y entry make four lines. The zero entry counts, the averages and
    // headings do not.
    EXPECT_EQ(host.control(kLog)->richText, "\r\n\r\n\r\n\r\n");
    EXPECT_TRUE(host.messages().empty());
}

TEST(Report, ButtonOutsideMaximalModesOnlyEmptiesTheCollections) {
    SaveDialogHost host;
    host.listInsertRow(kList, 0, "Panel", 0);
    scope::ScopeState s;
    s.m_CollectX = {1};
    // Without a selected row the call returns before it touches the collections, so the old entry
    // survives.
    EXPECT_EQ(scope::WriteReport(s, host, kList, kLog, {}), scope::ReportOutcome::NoSelection);
    EXPECT_EQ(s.m_CollectX.size(), 1u);
    host.listSelectRow(kList, 0);
    // With a row selected, the collections are emptied before the mode is checked, so they are
    // lost even though no report follows.
    s.m_ScopeMode = scope::Percent;
    EXPECT_EQ(scope::WriteReport(s, host, kList, kLog, {}), scope::ReportOutcome::NotMaximal);
    EXPECT_TRUE(s.m_CollectX.empty());
    EXPECT_EQ(host.title_, "");  // no dialog shown
    s.m_ScopeMode = scope::MaximalIr;
    // An answer without a path is the user cancelling the dialog.
    host.queueFileDialogAnswer(std::nullopt);
    EXPECT_EQ(scope::WriteReport(s, host, kList, kLog, {}), scope::ReportOutcome::Cancelled);
}

TEST(Report, AFileThatCannotBeCreatedIsReported) {
    TempDir temp;
    SaveDialogHost host;
    host.setApplicationName("Lumivane");
    host.listInsertRow(kList, 0, "Panel", 0);
    host.listSelectRow(kList, 0);
    scope::ScopeState s;
    s.m_ScopeMode = scope::MaximalIr;
    // With an entry collected, a successful save would have logged a line, which gives the check
    // for an untouched log its meaning.
    host.whileOpen = [&] { s.m_CollectX = {400}; };
    // The directory is never created, so opening the file fails. The name already ends in .xls, so
    // the message can be matched against the same path.
    const std::string path = temp.file("missing-dir/report.xls");
    host.queueFileDialogAnswer(path);
    EXPECT_EQ(scope::WriteReport(s, host, kList, kLog, {}), scope::ReportOutcome::Failed);
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_NE(host.messages()[0].text.find("Cannot create the report file " + path),
              std::string::npos);
    EXPECT_EQ(host.messages()[0].caption, "Lumivane");
    EXPECT_EQ(host.control(kLog), nullptr);  // nothing logged for a sheet never written
}

}  // namespace
