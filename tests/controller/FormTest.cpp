// The controller's forms as the resource script lays them out: every
// control's id, kind, text, place in dialog units and initial visibility,
// and the radio rows that must each form a group of their own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/resource.h"
#include "tests/support/FakeDialogHost.h"
#include "tests/support/RcTemplate.h"

namespace {

// Relative to the source directory, which loadRc puts in front, so the test does not depend on the
// directory it is run from.
constexpr const char* kRcPath = "controller/VexitraController.rc";

// One expected control, written in the order id, kind, text, x, y, width, height and visibility.
// Places and sizes are in dialog units, as in the resource script.
struct FormControl {
    int id;  // -1: a control without id, found by kind and text (lines by place)
    const char* kind;
    const char* text;
    int x, y, cx, cy;  // cx 0: size left to the form's author
    bool visible = true;
};

std::shared_ptr<const testsupport::RcFile> loadRc() {
    return testsupport::RcFile::load(std::string(VEXITRA_SOURCE_DIR) + "/" + kRcPath);
}

// Finds by identity, not by place, so that a moved control is reported with its wrong coordinates
// instead of as missing. Lines have neither id nor text, so their position is all that identifies
// them, and a moved line counts as missing. The first match wins, so texts of controls without an
// id must be distinct within a kind.
const testsupport::RcControl* findControl(const testsupport::RcDialog& d, const FormControl& c) {
    for (const auto& rc : d.controls) {
        if (c.id >= 0) {
            if (rc.id == c.id) return &rc;
        } else if (rc.id < 0 && rc.kind == c.kind &&
                   (std::string(c.kind) == "line" ? rc.x == c.x && rc.y == c.y : rc.text == c.text)) {
            return &rc;
        }
    }
    return nullptr;
}

// Compares the listed controls with the script. It works in one direction: a control that is in
// the script but not in the list goes unnoticed.
void expectForm(int dialogId, const std::vector<FormControl>& form) {
    const auto rc = loadRc();
    // A reference into the parsed file, which therefore has to stay alive until the function ends.
    const testsupport::RcDialog& d = rc->dialog(dialogId);
    // Dialog units are derived from the dialog's font, so the same coordinates would give another
    // layout with a different face or size.
    EXPECT_EQ(d.fontFace, "MS Shell Dlg");
    EXPECT_EQ(d.fontSize, 8);
    for (const FormControl& c : form) {
        const std::string name = std::to_string(c.id) + " \"" + c.text + "\"";
        // Hides the outer rc inside the loop; d still refers to the parsed file that the outer one
        // holds.
        const testsupport::RcControl* rc = findControl(d, c);
        // Leaves this function at the first missing control, because the lines below read through
        // the pointer. Controls later in the list are then not checked, while the calling test
        // goes on.
        ASSERT_NE(rc, nullptr) << name;
        EXPECT_EQ(rc->kind, c.kind) << name;
        EXPECT_EQ(rc->text, c.text) << name;
        EXPECT_EQ(rc->x, c.x) << name;
        EXPECT_EQ(rc->y, c.y) << name;
        // A width of 0 marks a size that is not fixed, and the height is then skipped with it.
        if (c.cx != 0) {
            EXPECT_EQ(rc->cx, c.cx) << name;
            EXPECT_EQ(rc->cy, c.cy) << name;
        }
        EXPECT_EQ(rc->visible, c.visible) << name;
        EXPECT_FALSE(rc->disabled) << name;
        // Edits must carry the style that makes Windows accept typed digits only.
        if (rc->kind == "edit") {
            EXPECT_TRUE(rc->hasStyle("ES_NUMBER")) << name;
        }
    }
}

// Clicking any radio of a row clears the rest of that row and nothing else.
void expectRadioRows(int dialogId, const std::vector<std::vector<int>>& rows) {
    // The host applies the grouping from the form by itself, so a bare dialog without handlers is
    // enough to receive the clicks.
    auto host = std::make_unique<testsupport::FakeDialogHost>(loadRc(), dialogId);
    platform::Dialog sink(dialogId);
    sink.attachHost(host.get());
    for (const auto& row : rows) {
        for (int clicked : row) {
            // Checks the radios of the listed rows at once, a state that clicking could not
            // produce. Any button the click clears then shows up, in its own row or in another.
            for (const auto& r : rows)
                for (int id : r) host->setChecked(id, true);
            host->click(sink, clicked);
            // Both loops refer to the same vector, so comparing addresses tells whether this is
            // the clicked row. After a click on IDC_TOUCH_OFF, IDC_TOUCH_ON must be clear, while
            // both Mouse Report buttons must still be checked. If a group start were missing in
            // the script, the neighbouring row would be cleared too.
            for (const auto& r : rows)
                for (int id : r)
                    EXPECT_EQ(host->isChecked(id), &r != &row || id == clicked)
                        << "clicked " << clicked << ", looked at " << id;
        }
    }
    // An id that is not on the form would make the checks above meaningless, so none may have been
    // asked for.
    EXPECT_TRUE(host->unknownIds().empty());
}

}  // namespace

// Checks first what the table cannot express, the caption, the list styles and the default button,
// and then the table of controls.
TEST(ControllerForm, MainDialogControls) {
    const auto rc = loadRc();
    const auto& d = rc->dialog(IDD_VEXITRACONTROLLER_DIALOG);
    EXPECT_EQ(d.caption, "VexitraController");
    const auto* list = d.control(IDC_DEVICE_LIST);
    ASSERT_NE(list, nullptr);
    // Report view gives the list its columns, single selection means that Edit and Delete act on
    // one frame, and the last style keeps the selection visible while the focus is on another
    // control.
    for (const char* style : {"LVS_REPORT", "LVS_SINGLESEL", "LVS_SHOWSELALWAYS"})
        EXPECT_TRUE(list->hasStyle(style)) << style;
    ASSERT_NE(d.control(IDC_APPLY), nullptr);
    // Being the default button, Apply is what Enter presses.
    EXPECT_TRUE(d.control(IDC_APPLY)->isDefault);

    // The radios, checks and labels of the parameter panel belong directly to this dialog, so they
    // share its coordinates with the list and the buttons. The rotation buttons leave their size
    // open with 0, 0.
    expectForm(IDD_VEXITRACONTROLLER_DIALOG, {
        {IDC_DEVICE_LIST, "list", "", 7, 6, 340, 77},
        {IDC_EDIT, "button", "Edit", 353, 46, 50, 16},
        {IDC_DELETE, "button", "Delete", 353, 64, 50, 16},
        {-1, "static", " Multi Display \n Support Setting", 350, 7, 57, 22},
        {-1, "group", "Parameter Setting", 7, 90, 400, 190},
        {IDC_DEFAULT_SETTING, "button", "Default Setting", 329, 259, 72, 17},
        {-1, "group", "Calibration / Touch Area Setting", 7, 285, 400, 41},
        {IDC_CALIBRATION, "button", "Calibration", 16, 303, 72, 17},
        {IDC_TOUCH_AREA, "button", "Touch Area", 98, 303, 72, 17},
        {IDC_RESET, "button", "Reset", 329, 303, 72, 17},
        {IDC_DRAWING_TEST, "button", "Drawing Test", 7, 336, 72, 17},
        {IDC_PARAM_FIX, "check", " Current param Fix", 195, 339, 85, 12},
        {IDC_APPLY, "button", "Apply", 300, 337, 50, 16},
        {platform::kIdCancel, "button", "Close", 357, 337, 50, 16},
        // The parameter panel.
        {-1, "static", "Touch ON/OFF", 13, 106, 60, 13},
        {IDC_TOUCH_ON, "radio", "On", 89, 104, 50, 14},
        {IDC_TOUCH_OFF, "radio", "Off", 149, 104, 41, 14},
        {IDC_MAC_YOSEMITY, "check", "Mac Mouse report 100% (OSX 10.10 Check)", 243, 105, 157, 12},
        {-1, "static", "Touch Mode", 13, 127, 60, 13},
        {IDC_MODE_AUTO, "radio", "Auto", 89, 126, 50, 14},
        {IDC_MODE_STYLUS, "radio", "Stylus", 149, 126, 39, 13},
        {IDC_MODE_VEXITRA, "radio", "Vexitra", 337, 96, 39, 13},
        {IDC_MODE_MOUSE, "radio", "Mouse", 210, 126, 44, 13},
        {IDC_MODE_MAC_MOUSE, "radio", "Mouse only (Mac)", 338, 112, 69, 13},
        {IDC_MAC_USAGE, "check", "Mac Usage", 338, 129, 48, 12},
        {IDC_MOUSE_REPORT_LABEL, "static", "Mouse Report", 339, 161, 60, 13},
        {IDC_MOUSE_REPORT_ON, "radio", "On", 344, 148, 15, 14},
        {IDC_MOUSE_REPORT_OFF, "radio", "Off", 359, 148, 25, 14},
        {-1, "static", "Mouse R-Click", 13, 150, 60, 13},
        {IDC_RCLICK_DISABLE, "radio", "Disable", 149, 147, 41, 14},
        {IDC_RCLICK_LONG_DOWN, "radio", "Long Down", 89, 147, 50, 14},
        {IDC_RCLICK_TWO_POINT, "radio", "2 Point touch", 210, 147, 53, 14},
        {-1, "static", "Touch Action", 13, 174, 60, 13},
        {IDC_ACTION_TOUCH_ONLY, "radio", "Touch Only", 149, 171, 72, 14},
        {IDC_ACTION_DRAWING, "radio", "Drawing", 89, 171, 50, 14},
        {-1, "static", "Rotation", 13, 197, 60, 13},
        {IDC_ROTATION_0, "radio", "0", 89, 195, 0, 0},
        {IDC_ROTATION_90, "radio", "90", 149, 195, 0, 0},
        {IDC_ROTATION_180, "radio", "180", 210, 195, 0, 0},
        {IDC_ROTATION_270, "radio", "270", 271, 195, 0, 0},
        {-1, "static", "Touch Object Size", 13, 218, 60, 13},
        {IDC_OBJECT_MIN_LABEL, "static", "min", 89, 218, 17, 13},
        {IDC_OBJECT_MIN, "edit", "", 111, 215, 23, 15},
        {IDC_OBJECT_MAX_LABEL, "static", "~     max", 140, 218, 35, 13},
        {IDC_OBJECT_MAX, "edit", "", 180, 215, 23, 15},
        {IDC_OBJECT_UNIT_LABEL, "static", "(mm)    if 0 -> disable", 207, 218, 98, 13},
        {IDC_CLICK_CORRECTION_LABEL, "static", "Click Point Correction Radius(mm)", 15, 239, 115, 13},
        {IDC_CLICK_CORRECTION, "edit", "", 130, 236, 23, 15},
        {IDC_MOUSE_OVER_DELAY, "check", " Use Mouse Over Delay", 172, 238, 94, 12},
        {IDC_AMBIENT_SKIP, "check", " Drawing Speed Up (Ambient Skip)", 274, 238, 123, 12},
        // Only the two labels start hidden; the edit between them is hidden
        // by the panel's own enabling rules.
        {IDC_INVALIDATION_LABEL, "static", "Touch Invalidation Time(Sec)", 13, 261, 94, 13, false},
        {IDC_INVALIDATION_TIME, "edit", "", 111, 259, 23, 15, true},
        {IDC_INVALIDATION_HINT, "static", "if 0 -> disable", 135, 262, 47, 13, false},
        {-1, "line", "", 79, 99, 1, 132},
        {-1, "line", "", 12, 234, 393, 1},
    });
}

// The title and the state of the "Setting" button are checked apart from the table, which has no
// column for either.
TEST(ControllerForm, DisplaySettingControls) {
    const auto rc = loadRc();
    EXPECT_EQ(rc->dialog(IDD_DISPLAYSET).caption, "Display Setting");
    // Stops here if the button is missing, because the next checks read through the pointer.
    ASSERT_NE(rc->dialog(IDD_DISPLAYSET).control(platform::kIdOk), nullptr);
    // "Setting" is a plain push button; Enter still gives IDOK, the dialog
    // manager's default id when no button claims to be the default.
    EXPECT_FALSE(rc->dialog(IDD_DISPLAYSET).control(platform::kIdOk)->isDefault);
    // Looks for the style itself as well as the parsed flag, so the button cannot be the default
    // by either route.
    EXPECT_FALSE(rc->dialog(IDD_DISPLAYSET).control(platform::kIdOk)->hasStyle("BS_DEFPUSHBUTTON"));
    // Radios again leave their size open, while each edit and push button has a fixed one. The
    // id-less lines at the end are matched by their x and y.
    expectForm(IDD_DISPLAYSET, {
        {-1, "static", " Device Name", 10, 17, 57, 8},
        {IDC_DS_DEVICE_NAME, "static", "", 78, 15, 148, 12},
        {-1, "static", " F/W Version", 10, 30, 57, 8},
        {IDC_DS_FW_VERSION, "static", "", 78, 28, 148, 12},
        {-1, "static", " Display No", 10, 55, 57, 8},
        {IDC_DS_DISPLAY_NO, "edit", "", 78, 52, 43, 14},
        {-1, "static", " Resolution", 10, 73, 57, 8},
        {IDC_DS_RES_X, "edit", "", 78, 68, 57, 14},
        {IDC_DS_RES_Y, "edit", "", 145, 68, 57, 14},
        {-1, "static", " Origin", 10, 87, 57, 8},
        {IDC_DS_ORIGIN_X, "edit", "", 78, 84, 57, 14},
        {IDC_DS_ORIGIN_Y, "edit", "", 146, 84, 57, 14},
        {-1, "static", " Rotation", 10, 109, 57, 8},
        {IDC_DS_ROTATION_0, "radio", "0", 81, 106, 0, 0},
        {IDC_DS_ROTATION_90, "radio", "90", 116, 106, 0, 0},
        {IDC_DS_ROTATION_180, "radio", "180", 153, 106, 0, 0},
        {IDC_DS_ROTATION_270, "radio", "270", 189, 106, 0, 0},
        {-1, "static", " Mouse Emulatiion", 10, 128, 57, 8},
        {IDC_DS_MOUSE_OFF, "radio", "Off", 81, 126, 0, 0},
        {IDC_DS_MOUSE_DRAWING, "radio", "Drawing", 118, 126, 0, 0},
        {IDC_DS_MOUSE_TOUCH_ONLY, "radio", "Touch only", 164, 126, 0, 0},
        {-1, "static", " TUIO Support", 10, 147, 57, 8},
        {IDC_DS_TUIO_OFF, "radio", "Off", 82, 145, 0, 0},
        {IDC_DS_TUIO_ON, "radio", "On", 118, 145, 0, 0},
        {IDC_DS_TUIO_ON_MOUSE_OFF, "radio", "On (Mouse Off)", 164, 145, 0, 0},
        {-1, "static", " TUIO IP Address", 10, 165, 57, 8},
        {IDC_DS_TUIO_ADDRESS, "ipaddress", "", 78, 163, 137, 13},
        {-1, "static", " TUIO port", 10, 184, 57, 8},
        {IDC_DS_TUIO_PORT, "edit", "", 78, 180, 57, 12},
        {-1, "static", " Calibration", 10, 204, 57, 8},
        {IDC_DS_CALIBRATION, "button", "Calibration", 85, 200, 68, 14},
        {IDC_DS_RESET, "button", "Reset", 165, 200, 68, 14},
        {IDC_DS_SAVE_DEFAULT, "button", "Save as [DEFAULT]", 7, 261, 80, 14},
        {platform::kIdOk, "button", "Setting", 129, 261, 50, 14},
        {platform::kIdCancel, "button", "Cancel", 183, 261, 50, 14},
        {-1, "line", "", 71, 7, 1, 189},
        {-1, "line", "", 7, 197, 226, 1},
    });
}

// Lists the rows as the operator understands them, and each must match one group in the script.
// The stored settings are positions within a group, so two rows run together would break them as
// well as the clicking.
TEST(ControllerForm, EachRadioRowIsAGroupOfItsOwn) {
    // Groups come from the order and group marks in the script, not from the place on the form:
    // "Vexitra" stands at (337, 96), away from "Auto" at (89, 126), and still belongs to the same
    // five modes.
    expectRadioRows(IDD_VEXITRACONTROLLER_DIALOG,
                    {{IDC_TOUCH_ON, IDC_TOUCH_OFF},
                     {IDC_MODE_AUTO, IDC_MODE_STYLUS, IDC_MODE_VEXITRA, IDC_MODE_MOUSE,
                      IDC_MODE_MAC_MOUSE},
                     {IDC_MOUSE_REPORT_ON, IDC_MOUSE_REPORT_OFF},
                     {IDC_RCLICK_DISABLE, IDC_RCLICK_LONG_DOWN, IDC_RCLICK_TWO_POINT},
                     {IDC_ACTION_TOUCH_ONLY, IDC_ACTION_DRAWING},
                     {IDC_ROTATION_0, IDC_ROTATION_90, IDC_ROTATION_180, IDC_ROTATION_270}});
    // The three rows follow one another on the form, so a missing group mark would let a rotation
    // click clear the mouse emulation choice.
    expectRadioRows(IDD_DISPLAYSET,
                    {{IDC_DS_ROTATION_0, IDC_DS_ROTATION_90, IDC_DS_ROTATION_180,
                      IDC_DS_ROTATION_270},
                     {IDC_DS_MOUSE_OFF, IDC_DS_MOUSE_DRAWING, IDC_DS_MOUSE_TOUCH_ONLY},
                     {IDC_DS_TUIO_OFF, IDC_DS_TUIO_ON, IDC_DS_TUIO_ON_MOUSE_OFF}});
}
