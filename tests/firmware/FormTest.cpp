// Flashwell's form as the resource script lays it out: ids, kinds, texts
// and places in dialog units, and the one button the template disables.

#include <gtest/gtest.h>

#include <string>

#include "firmware/resource.h"
#include "tests/support/RcTemplate.h"

namespace {

// Reads the resource script as text from the source tree, so VEXITRA_SOURCE_DIR has to be defined
// by the build. The expected values are written out a second time here: a change to the form in
// the script needs the same change in this test.
TEST(FlashwellForm, ControlsStandWhereTheFormPutsThem) {
    const auto rc = testsupport::RcFile::load(std::string(VEXITRA_SOURCE_DIR) + "/firmware/Flashwell.rc");
    const testsupport::RcDialog& d = rc->dialog(IDD_FLASHWELL_DIALOG);
    EXPECT_EQ(d.caption, "VEXITRA Firmware Upgrade");
    EXPECT_EQ(d.cx, 307);
    EXPECT_EQ(d.cy, 191);
    EXPECT_EQ(d.fontFace, "Gulim");
    EXPECT_EQ(d.fontSize, 9);
    EXPECT_TRUE(d.exStyles.count("WS_EX_APPWINDOW"));

    struct Control {
        int id;
        const char* kind;
        const char* windowClass;
        const char* text;
        int x, y, cx, cy;
        bool disabled;
    };
    // Positions and sizes fit the dialog size checked above: the progress bar ends at 177 + 14 =
    // 191, the full height, and the right-hand column at 221 + 83 = 304, three units inside the
    // width of 307.
    const Control form[] = {
        {IDC_DEVICE_LIST, "list", "SysListView32", "", 0, 50, 156, 60, false},
        {IDC_ENTER_UPGRADE, "button", "Button", "Enter Firmware Upgrade mode", 158, 50, 60, 60, true},
        {IDC_DEFAULT_SETTING, "button", "Button", "Default Device Setting", 221, 50, 83, 30, false},
        {IDC_FILE_PATH, "edit", "Edit", "", 0, 115, 218, 14, false},
        {IDC_SELECT_FILE, "button", "Button", "Select >>", 221, 115, 83, 14, false},
        {IDC_LOG, "other", "RICHEDIT", "", 0, 131, 218, 45, false},
        {IDC_UPGRADE, "button", "Button", "Upgrade", 221, 131, 83, 43, false},
        {IDC_PROGRESS, "other", "msctls_progress32", "", 0, 177, 304, 14, false},
    };
    for (const Control& c : form) {
        const testsupport::RcControl* rcc = d.control(c.id);
        // Has to be an ASSERT, because the lines below dereference rcc. The streamed id tells
        // which row of the table failed.
        ASSERT_NE(rcc, nullptr) << c.id;
        EXPECT_EQ(rcc->kind, c.kind) << c.id;
        EXPECT_EQ(rcc->windowClass, c.windowClass) << c.id;
        EXPECT_EQ(rcc->text, c.text) << c.id;
        // Comparing the four numbers as one vector makes a failure print the whole rectangle.
        EXPECT_EQ((std::vector<int>{rcc->x, rcc->y, rcc->cx, rcc->cy}),
                  (std::vector<int>{c.x, c.y, c.cx, c.cy}))
            << c.id;
        EXPECT_EQ(rcc->disabled, c.disabled) << c.id;
    }
    // No null check is needed from here on: the loop above has already ended the test if one of
    // these ids was missing.
    const auto* list = d.control(IDC_DEVICE_LIST);
    for (const char* style : {"LVS_REPORT", "LVS_SINGLESEL", "LVS_SHOWSELALWAYS"})
        EXPECT_TRUE(list->hasStyle(style)) << style;
    EXPECT_TRUE(d.control(IDC_ENTER_UPGRADE)->hasStyle("BS_MULTILINE"));
    EXPECT_TRUE(d.control(IDC_DEFAULT_SETTING)->hasStyle("BS_MULTILINE"));
    EXPECT_TRUE(d.control(IDC_FILE_PATH)->hasStyle("ES_READONLY"));
    EXPECT_TRUE(d.control(IDC_LOG)->hasStyle("ES_READONLY"));
    EXPECT_TRUE(d.control(IDC_LOG)->hasStyle("ES_MULTILINE"));

    // The banner: group box, icon 131 and the title line.
    bool banner = false, icon = false;
    // The banner parts are looked up by kind and place instead of by id. For the title, rfind(...,
    // 0) == 0 is a prefix test, so the text may go on after these words; for the icon, neither
    // size nor image number is compared.
    for (const auto& c : d.controls) {
        if (c.kind == "static" && c.text.rfind("VEXITRA Touch System Firmware Upgrade", 0) == 0 &&
            c.x == 34 && c.y == 10 && c.cx == 263 && c.cy == 30)
            banner = true;
        if (c.kind == "icon" && c.x == 9 && c.y == 12) icon = true;
    }
    EXPECT_TRUE(banner);
    EXPECT_TRUE(icon);
    EXPECT_EQ(rc->string(IDS_ABOUTBOX), "Flashwell About(&A)...");
    EXPECT_EQ(rc->dialog(IDD_ABOUTBOX).caption, "VEXITRA Firmware Upgrade About");
    // With unique keys a count is 0 or 1, so a sum of 3 means that all three ids are present.
    EXPECT_EQ(rc->resources().count(IDR_MAINFRAME) + rc->resources().count(IDI_DEVICE) +
                  rc->resources().count(IDI_BANNER),
              3u);
}

}  // namespace
