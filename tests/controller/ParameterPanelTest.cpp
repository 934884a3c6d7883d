// The touch parameter panel: what a received block shows, what Apply sends,
// Default Setting and Reset, the optional controls, the operator warnings
// and the guard that keeps one frame's block away from another frame.

#include "tests/controller/ControllerFixture.h"

using namespace controllertest;
using testsupport::validTouchParam;

TEST_F(ControllerTest, ReceivedBlockIsShownInTheRadioGroups) {
    auto p = validTouchParam();
    // Mac usage is coded by adding 10 to the mode. On receipt 12 is split into mode 2 and the Mac
    // Usage flag, so the working copy holds 2 while the block on the frame holds 12.
    p.TouchMode = 12;
    p.MouseReportOff = 1;
    p.RightClickMode = 1;
    // The Drawing radio itself writes 1, so 5 shows that other non-zero actions are displayed as
    // Drawing too.
    p.TouchAction = 5;
    p.Rotation = 2;
    p.TouchOff = 1;
    p.TouchObjectMin = 4;
    p.TouchObjectMax = 250;
    lib.addFrame(makeFrame(1, p));
    start();
    connect();

    EXPECT_TRUE(host->isChecked(IDC_MODE_VEXITRA));
    EXPECT_FALSE(host->isVisible(IDC_MODE_VEXITRA));
    EXPECT_TRUE(host->isChecked(IDC_MAC_USAGE));
    EXPECT_EQ(dlg.m_Param.TouchMode, 2);
    EXPECT_TRUE(dlg.m_bMacUsage);
    for (int id : {IDC_MOUSE_REPORT_OFF, IDC_RCLICK_LONG_DOWN, IDC_ACTION_DRAWING, IDC_ROTATION_180,
                   IDC_TOUCH_OFF})
        EXPECT_TRUE(host->isChecked(id)) << id;
    for (int id : {IDC_MODE_AUTO, IDC_MOUSE_REPORT_ON, IDC_RCLICK_DISABLE, IDC_ACTION_TOUCH_ONLY,
                   IDC_ROTATION_0, IDC_TOUCH_ON})
        EXPECT_FALSE(host->isChecked(id)) << id;
    EXPECT_EQ(host->getText(IDC_OBJECT_MIN), "4");
    // The limits count characters: one digit for the minimum, three for the maximum.
    EXPECT_EQ(host->textLimit(IDC_OBJECT_MIN), 1);
    EXPECT_EQ(host->getText(IDC_OBJECT_MAX), "250");
    EXPECT_EQ(host->textLimit(IDC_OBJECT_MAX), 3);

    // Apply sends mode 12 again while Mac Usage stays checked.
    click(IDC_APPLY);
    ASSERT_EQ(lib.sentTouchParams().size(), 1u);
    // The 10 is added back on the way out: mode 2 with Mac Usage checked is sent as 12, so an
    // unchanged block survives the round trip.
    EXPECT_EQ(lib.sentTouchParams()[0].param.TouchMode, 12);
}

TEST_F(ControllerTest, ApplyParsesTheEditsAndSendsTheBlockInOrder) {
    struct Case {
        const char* min;
        const char* max;
        const char* click;
        int expectMin, expectMax, expectClick;
    };
    // These texts include ones longer than the edit limits allow to be typed, so the number
    // parsing is tested on its own. 263 - 256 leaves 7 and 70000 - 65536 leaves 4464. Leading
    // blanks and trailing letters are skipped, so "  -1x" is read as -1 and stored in one byte as
    // 255, while "abc" has no digits and gives 0.
    const Case cases[] = {
        {"7", "300", "3", 7, 300, 3},
        {"263", "70000", "", 7, 4464, 0},  // low byte / low 16 bits; empty is 0
        {"  -1x", "abc", "12", 255, 0, 12},
    };
    auto p = validTouchParam();
    p.CustVarMask = 0;  // 1058 stays disabled, yet its text is still sent
    lib.addFrame(makeFrame(9, p));
    start();
    connect();
    for (const Case& c : cases) {
        // This has to empty the sent blocks as well, since each round expects exactly one of them.
        lib.clearCalls();
        host->setText(IDC_OBJECT_MIN, c.min);
        host->setText(IDC_OBJECT_MAX, c.max);
        host->setText(IDC_CLICK_CORRECTION, c.click);
        testing::internal::CaptureStdout();
        click(IDC_APPLY);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(lib.sentTouchParams().size(), 1u) << c.min;
        const auto& sent = lib.sentTouchParams()[0];
        EXPECT_EQ(sent.usbindexNo, 9);
        EXPECT_EQ(sent.param.TouchObjectMin, c.expectMin) << c.min;
        EXPECT_EQ(+sent.param.TouchObjectMax, c.expectMax) << c.max;
        EXPECT_EQ(sent.param.CvClickCorrection, c.expectClick) << c.click;
        // The sequence is fixed: the frame is read, then the whole block is set, and only then is
        // the firmware told to take it over.
        EXPECT_EQ(lib.callNames(), (std::vector<std::string>{"getTouchParam", "setAllTouchParam",
                                                             "allfirmWareParamSet"}));
        EXPECT_EQ(lib.callsOf("getTouchParam")[0].args, (std::vector<std::intptr_t>{9, 1}));
        // Only the last pause belongs to this Apply; the 500 of the selection and the pauses of
        // earlier rounds come before it.
        EXPECT_EQ(host->pauses().back(), 200u);
        EXPECT_EQ(messages().back(), "Complete!");
        // The newline in the search text keeps 7 from matching a longer number such as 70.
        EXPECT_NE(out.find("TouchObjectMin = " + std::to_string(c.expectMin) + "\n"),
                  std::string::npos);
        // With a mask of 0 the invalidation time is not read, so its trace line must be absent.
        EXPECT_EQ(out.find("UseObstacleScanTime"), std::string::npos);
    }
    EXPECT_FALSE(host->isEnabled(IDC_CLICK_CORRECTION));
}

TEST_F(ControllerTest, ApplyReadsTheInvalidationTimeOnlyWithItsMaskBit) {
    auto p = validTouchParam();
    // The same bit decides both directions: the received 5 is put into the edit, and the text 30
    // is read back when Apply runs.
    p.CustVarMask = vexitra::USE_OBSTACLE_SCANTIME;
    p.CvTouchInvalidationTime = 5;
    lib.addFrame(makeFrame(1, p));
    start();
    connect();
    EXPECT_EQ(host->getText(IDC_INVALIDATION_TIME), "5");
    host->setText(IDC_INVALIDATION_TIME, "30");
    click(IDC_APPLY);
    ASSERT_EQ(lib.sentTouchParams().size(), 1u);
    EXPECT_EQ(lib.sentTouchParams()[0].param.CvTouchInvalidationTime, 30);
}

TEST_F(ControllerTest, ApplyWithoutSelectionOrBlockRefuses) {
    auto silent = makeFrame(1, validTouchParam());
    silent.answersTouchParam = false;
    lib.addFrame(silent);
    start();
    // Both refusals show the same text although the causes differ: first no row exists, then a row
    // is selected but its frame stayed silent. In neither case may the library be called, not even
    // to read.
    click(IDC_APPLY);  // nothing listed
    connect();
    click(IDC_APPLY);  // listed, but no block ever arrived
    EXPECT_EQ(messages(), (std::vector<std::string>{"Device is not selected.",
                                                    "Device is not selected."}));
    EXPECT_TRUE(lib.callsOf("setAllTouchParam").empty());
    EXPECT_TRUE(lib.callsOf("getTouchParam").empty());
}

TEST_F(ControllerTest, ApplyRefusesABlockThatCameFromAnotherFrame) {
    auto a = validTouchParam();
    a.TouchObjectMax = 111;
    lib.addFrame(makeFrame(1, a));
    // Frame 2 stays silent, so after the click the dialog still holds the block of frame 1.
    // Sending that would give frame 2 the settings of another frame.
    auto silent = makeFrame(2, validTouchParam());
    silent.answersTouchParam = false;
    lib.addFrame(silent);
    start();
    connect();  // frame 1 selected and loaded
    host->clickRow(dlg, IDC_DEVICE_LIST, 1);  // frame 2 never answers
    lib.clearCalls();
    click(IDC_APPLY);
    // The text differs from the one shown when no block has ever arrived, because here a block is
    // present but belongs to frame 1.
    EXPECT_EQ(messages().back(), "The parameters of this device have not been received.");
    // The refusal comes before the first library call, so even the reading step of Apply is left
    // out.
    EXPECT_TRUE(lib.calls().empty());

    // Back on frame 1, which answers again, Apply works.
    host->clickRow(dlg, IDC_DEVICE_LIST, 0);
    click(IDC_APPLY);
    ASSERT_EQ(lib.sentTouchParams().size(), 1u);
    EXPECT_EQ(lib.sentTouchParams()[0].usbindexNo, 1);
}

TEST_F(ControllerTest, CurrentParamFixCarriesThePinnedBlockToAnotherFrame) {
    auto a = validTouchParam();
    // Rotation and maximum differ between the frames, so each later check can tell whose block is
    // on the panel: 3 and 111 belong to frame 1, 0 and 222 to frame 2.
    a.Rotation = 3;
    a.TouchObjectMax = 111;
    lib.addFrame(makeFrame(1, a));
    auto b = validTouchParam();
    b.Rotation = 0;
    b.TouchObjectMax = 222;
    lib.addFrame(makeFrame(2, b));
    auto silent = makeFrame(3, validTouchParam());
    silent.answersTouchParam = false;
    lib.addFrame(silent);
    // The box works only under this name; with the default one the pin would be ignored.
    start("VexitraControllerX");
    connect();
    // The pin holds whatever block is loaded, so frame 1 must have been received before the click.
    click(IDC_PARAM_FIX);  // pin frame 1's block
    ASSERT_TRUE(host->isChecked(IDC_PARAM_FIX));

    host->clickRow(dlg, IDC_DEVICE_LIST, 1);
    EXPECT_TRUE(host->isChecked(IDC_ROTATION_270));  // still frame 1's values
    EXPECT_EQ(host->getText(IDC_OBJECT_MAX), "111");
    click(IDC_APPLY);
    ASSERT_EQ(lib.sentTouchParams().size(), 1u);
    // The target follows the selection while the contents follow the pin: frame 2 is written with
    // the values of frame 1.
    EXPECT_EQ(lib.sentTouchParams()[0].usbindexNo, 2);
    EXPECT_EQ(lib.sentTouchParams()[0].param.Rotation, 3);
    EXPECT_EQ(+lib.sentTouchParams()[0].param.TouchObjectMax, 111);

    // Pinned, even a frame that never answers may receive it.
    host->clickRow(dlg, IDC_DEVICE_LIST, 2);
    // The check that refuses a block from another frame must give way to the pin; otherwise this
    // Apply would end in a warning and the count below would stay at 1.
    click(IDC_APPLY);
    ASSERT_EQ(lib.sentTouchParams().size(), 2u);
    EXPECT_EQ(lib.sentTouchParams()[1].usbindexNo, 3);
    EXPECT_EQ(+lib.sentTouchParams()[1].param.TouchObjectMax, 111);
}

TEST_F(ControllerTest, CurrentParamFixNeedsTheExpertName) {
    auto a = validTouchParam();
    a.TouchObjectMax = 111;
    lib.addFrame(makeFrame(1, a));
    auto b = validTouchParam();
    b.TouchObjectMax = 222;
    lib.addFrame(makeFrame(2, b));
    start();  // the box is hidden; a stale check must not pin anything
    connect();
    // This only sets the state of the box, without a click. Selecting frame 2 must then load its
    // own 222, which shows that the name is tested and not just the check mark.
    host->setChecked(IDC_PARAM_FIX, true);
    host->clickRow(dlg, IDC_DEVICE_LIST, 1);
    EXPECT_EQ(host->getText(IDC_OBJECT_MAX), "222");
}

TEST_F(ControllerTest, DefaultSettingResetsTheWorkingCopyOnlyWithTheMarker) {
    for (bool marked : {true, false}) {
        auto p = validTouchParam();
        // Any value other than the expected marker makes the block count as unmarked, and then
        // Default Setting must leave its fields alone.
        if (!marked) p.ValidMarker = 0x12345678;
        // Each field starts away from its default, so a field that is not reset shows up. 13 is
        // mode 3 plus the 10 for Mac usage.
        p.TouchMode = 13;
        p.RightClickMode = 0;
        p.TouchAction = 0;
        p.Rotation = 2;
        p.TouchOff = 1;
        p.MouseReportOff = 1;
        p.TouchObjectMin = 3;
        p.TouchObjectMax = 40;
        // 0x4F has the bits of all five optional settings, so their controls take part in the
        // reset too.
        p.CustVarMask = 0x4F;
        p.CvClickCorrection = 9;
        p.CvMouseOverDelay = 1;
        p.CvTouchInvalidationTime = 8;
        p.CvAmbientSkip = 1;
        p.CvMacYosemity = 1;
        p.Calibration[2] = 77;
        p.TouchArea[0] = 10;
        lib.frames().clear();
        lib.addFrame(makeFrame(1, p));
        // The dialog is started in the first round only. The second reuses it, and connect()
        // replaces the earlier block with the unmarked one.
        if (!dlg.hasHost()) start();
        connect();
        // Disabled by hand so that the check after the click proves that Default Setting enables
        // the panel again, with or without the marker.
        dlg.EnableParameterControls(false);
        lib.clearCalls();
        click(IDC_DEFAULT_SETTING);
        EXPECT_TRUE(host->isEnabled(IDC_MODE_AUTO)) << marked;
        // The defaults stay in the working copy; nothing reaches the frame until Apply.
        EXPECT_TRUE(lib.calls().empty()) << marked;
        const auto& m = dlg.m_Param;
        if (marked) {
            // Not all fields go to zero: RightClickMode, Reserved8 and TouchAction end at 1.
            EXPECT_EQ(m.MouseReportOff, 0);
            EXPECT_EQ(+m.RightClickMode, 1);
            EXPECT_EQ(m.Reserved8, 1);
            EXPECT_EQ(m.TouchMode, 0);
            EXPECT_EQ(m.TouchAction, 1);
            EXPECT_EQ(m.Rotation, 0);
            EXPECT_EQ(m.TouchOff, 0);
            EXPECT_EQ(m.TouchObjectMin, 0);
            EXPECT_EQ(+m.TouchObjectMax, 0);
            EXPECT_EQ(m.CvClickCorrection, 0);
            EXPECT_EQ(m.CvMouseOverDelay, 0);
            EXPECT_EQ(m.CvTouchInvalidationTime, 0);
            EXPECT_EQ(m.CvAmbientSkip, 0);
            EXPECT_EQ(m.CvMacYosemity, 0);
            // The controls have to follow the working copy, or the next Apply would read the old
            // texts back in.
            for (int id : {IDC_MODE_AUTO, IDC_RCLICK_LONG_DOWN, IDC_ACTION_DRAWING, IDC_ROTATION_0,
                           IDC_TOUCH_ON, IDC_MOUSE_REPORT_ON})
                EXPECT_TRUE(host->isChecked(id)) << id;
            for (int id : {IDC_MOUSE_OVER_DELAY, IDC_AMBIENT_SKIP, IDC_MAC_YOSEMITY})
                EXPECT_FALSE(host->isChecked(id)) << id;
            for (int id : {IDC_OBJECT_MIN, IDC_OBJECT_MAX, IDC_CLICK_CORRECTION, IDC_INVALIDATION_TIME})
                EXPECT_EQ(host->getText(id), "0") << id;
        } else {
            // 3 is the received 13 without the 10 for Mac usage; the click has not changed it.
            EXPECT_EQ(m.TouchMode, 3);
            EXPECT_EQ(m.Rotation, 2);
            EXPECT_EQ(+m.TouchObjectMax, 40);
            EXPECT_EQ(host->getText(IDC_OBJECT_MAX), "40");
        }
        // Never touched by Default Setting.
        EXPECT_TRUE(host->isChecked(IDC_MAC_USAGE));
        EXPECT_EQ(+m.Calibration[2], 77);
        EXPECT_EQ(+m.TouchArea[0], 10);
    }
}

TEST_F(ControllerTest, ResetRestoresCalibrationAndAreaOnlyWithTheMarker) {
    for (bool marked : {true, false}) {
        auto p = validTouchParam();
        // A zero marker is tried here and 0x12345678 in the Default Setting test, so both an empty
        // and a wrong marker are covered.
        if (!marked) p.ValidMarker = 0;
        const std::int32_t skewed[7] = {1100, 5, 30, 2, 990, -40, 1000};
        for (int i = 0; i < 7; ++i) p.Calibration[i] = skewed[i];
        p.TouchArea[0] = 100;
        p.TouchArea[3] = 9000;
        p.Rotation = 1;
        CVexitraControllerDlg d;
        auto h = testsupport::FakeDialogHost::fromTemplate(kRcPath, IDD_VEXITRACONTROLLER_DIALOG);
        d.setLibraryLoader([this] { return lib.makeLibrary(); });
        h->init(d);
        // The block is placed straight into the working copy with no frame connected, so Reset is
        // shown to need neither a selection nor a received block.
        d.m_Param = p;
        // Reset is still disabled at this point, but the host passes the command on regardless.
        h->click(d, IDC_RESET);
        if (marked) {
            // Calibration and area are replaced as a whole: 1100 becomes 1, and the last area
            // value goes from 9000 to 16383. Rotation is not part of it and keeps its 1, as
            // checked below.
            EXPECT_EQ(calibrationOf(d.m_Param),
                      (std::vector<std::int32_t>{1, 0, 0, 0, 1, 0, 1}));
            EXPECT_EQ(+d.m_Param.TouchArea[0], 0);
            EXPECT_EQ(+d.m_Param.TouchArea[3], 16383);
        } else {
            EXPECT_EQ(+d.m_Param.Calibration[0], 1100);
            EXPECT_EQ(+d.m_Param.TouchArea[0], 100);
        }
        EXPECT_EQ(d.m_Param.Rotation, 1);
        EXPECT_TRUE(h->messages().empty());
    }
    // Looked at after both rounds: Reset changes only the working copy, and the frame gets it with
    // the next Apply.
    EXPECT_TRUE(lib.callsOf("setAllTouchParam").empty());
}

TEST_F(ControllerTest, VariantThirtyKeepsTheObjectSizeDisabled) {
    auto p = validTouchParam();
    // This value takes the object size group out of the general enabling of the panel, labels
    // included.
    p.VariantCode = 30;
    lib.addFrame(makeFrame(1, p));
    start();
    connect();
    const int sizeControls[] = {IDC_OBJECT_MIN, IDC_OBJECT_MAX, IDC_OBJECT_MIN_LABEL,
                                IDC_OBJECT_MAX_LABEL, IDC_OBJECT_UNIT_LABEL};
    for (int id : sizeControls) EXPECT_FALSE(host->isEnabled(id)) << id;
    // Default Setting enables the panel again, so the exception has to hold there too and not only
    // when the block arrives.
    click(IDC_DEFAULT_SETTING);
    for (int id : sizeControls) EXPECT_FALSE(host->isEnabled(id)) << id;
    EXPECT_TRUE(host->isEnabled(IDC_MODE_AUTO));
}

TEST_F(ControllerTest, MaskBitsEnableTheirOptionalControls) {
    struct Case {
        std::uint16_t mask;
        std::vector<int> enabled;
        std::vector<int> disabled;
        bool invalidationShown;
    };
    // Each row tests one bit and the last combines them: 0x01 click correction, 0x02 mouse over
    // delay, 0x04 invalidation time, 0x08 ambient skip, 0x40 the Yosemity box. The invalidation
    // controls are shown or hidden, while the others are enabled or disabled.
    const std::vector<Case> cases = {
        {0x00, {}, {IDC_CLICK_CORRECTION, IDC_CLICK_CORRECTION_LABEL, IDC_MOUSE_OVER_DELAY, IDC_AMBIENT_SKIP}, false},
        {0x01, {IDC_CLICK_CORRECTION, IDC_CLICK_CORRECTION_LABEL}, {IDC_MOUSE_OVER_DELAY, IDC_AMBIENT_SKIP}, false},
        {0x02, {IDC_MOUSE_OVER_DELAY}, {IDC_CLICK_CORRECTION, IDC_AMBIENT_SKIP}, false},
        {0x04, {}, {IDC_CLICK_CORRECTION, IDC_MOUSE_OVER_DELAY, IDC_AMBIENT_SKIP}, true},
        {0x08, {IDC_AMBIENT_SKIP}, {IDC_CLICK_CORRECTION, IDC_MOUSE_OVER_DELAY}, false},
        {0x4F, {IDC_CLICK_CORRECTION, IDC_MOUSE_OVER_DELAY, IDC_AMBIENT_SKIP, IDC_MAC_YOSEMITY}, {}, true},
    };
    for (const Case& c : cases) {
        // The old frame is removed first so that each round loads exactly one block, that of the
        // current mask.
        lib.frames().clear();
        auto p = validTouchParam();
        p.CustVarMask = c.mask;
        p.CvClickCorrection = 15;
        p.CvMouseOverDelay = 1;
        p.CvAmbientSkip = 1;
        p.CvMacYosemity = 1;
        lib.addFrame(makeFrame(1, p));
        if (!dlg.hasHost()) start();
        testing::internal::CaptureStdout();
        connect();
        const std::string out = testing::internal::GetCapturedStdout();
        // The mask is printed in decimal in a failure, so 0x4F appears as 79.
        for (int id : c.enabled) EXPECT_TRUE(host->isEnabled(id)) << c.mask << " " << id;
        for (int id : c.disabled) EXPECT_FALSE(host->isEnabled(id)) << c.mask << " " << id;
        for (int id : {IDC_INVALIDATION_TIME, IDC_INVALIDATION_LABEL, IDC_INVALIDATION_HINT})
            EXPECT_EQ(host->isVisible(id), c.invalidationShown) << c.mask << " " << id;
        if (c.mask & 0x01) {
            EXPECT_EQ(host->getText(IDC_CLICK_CORRECTION), "15");
            EXPECT_EQ(host->textLimit(IDC_CLICK_CORRECTION), 2);
            char line[128];
            // The trace line is compared letter for letter, with the mask as two hex digits: 0x01
            // gives "01" and 0x4F gives "4F".
            std::snprintf(line, sizeof line,
                          "[Control] CustVarMask -> %02X CvClickCorrection = 15 USE_CLICK_POIN_TMODIFY\n",
                          c.mask);
            EXPECT_NE(out.find(line), std::string::npos) << out;
        }
        if (c.mask & 0x02) {
            EXPECT_TRUE(host->isChecked(IDC_MOUSE_OVER_DELAY));
        }
    }
}

TEST_F(ControllerTest, CheckBoxesAndRadiosWriteTheWorkingCopyAtOnce) {
    auto p = validTouchParam();
    // 0x4A is 0x40 + 0x08 + 0x02, the bits of the three boxes clicked below.
    p.CustVarMask = 0x4A;
    p.TouchMode = 2;
    p.MouseReportOff = 1;
    lib.addFrame(makeFrame(1, p));
    start();
    connect();
    click(IDC_MOUSE_OVER_DELAY);
    click(IDC_AMBIENT_SKIP);
    click(IDC_MAC_YOSEMITY);
    EXPECT_EQ(dlg.m_Param.CvMouseOverDelay, 1);
    EXPECT_EQ(dlg.m_Param.CvAmbientSkip, 1);
    EXPECT_EQ(dlg.m_Param.CvMacYosemity, 1);
    click(IDC_RCLICK_DISABLE);
    EXPECT_EQ(+dlg.m_Param.RightClickMode, 0);
    click(IDC_ACTION_DRAWING);
    EXPECT_EQ(dlg.m_Param.TouchAction, 1);
    // Choosing Mouse also turns mouse reporting back on: MouseReportOff goes from 1 to 0 and the
    // two report radios follow, although they are hidden and the operator cannot set them.
    click(IDC_MODE_MOUSE);
    EXPECT_EQ(dlg.m_Param.TouchMode, 3);
    EXPECT_EQ(dlg.m_Param.MouseReportOff, 0);
    EXPECT_TRUE(host->isChecked(IDC_MOUSE_REPORT_ON));
    EXPECT_FALSE(host->isChecked(IDC_MOUSE_REPORT_OFF));
    // All clicks above changed the working copy alone; writing to the frame is left to Apply.
    EXPECT_TRUE(lib.callsOf("setAllTouchParam").empty());
}

TEST_F(ControllerTest, TouchOffWarnsEveryTime) {
    auto p = validTouchParam();
    // Touch is already off in the received block, so the click changes nothing and the warning
    // must still come.
    p.TouchOff = 1;
    lib.addFrame(makeFrame(1, p));
    start();
    connect();
    click(IDC_TOUCH_OFF);
    EXPECT_EQ(messages(), std::vector<std::string>{"you need another mouse to turn it back."});
    EXPECT_EQ(host->messages()[0].caption, "VexitraController");
    EXPECT_EQ(dlg.m_Param.TouchOff, 1);
    click(IDC_TOUCH_ON);
    EXPECT_EQ(dlg.m_Param.TouchOff, 0);
    // Turning touch on again adds no message; the count is still that of the first click.
    EXPECT_EQ(messages().size(), 1u);
}

TEST_F(ControllerTest, OsVersionWarnings) {
    struct Case {
        platform::OsVersion os;
        int radio;
        std::vector<std::string> expected;
    };
    // 5.1 is Windows XP, 6.1 Windows 7 and 6.2 Windows 8. Each warning is tied to one version: 6.1
    // warns on rotation but not on stylus, 5.1 the other way round.
    const std::vector<Case> cases = {
        {{true, 2, 5, 1}, IDC_MODE_STYLUS, {"Windows XP does not support a stylus."}},
        {{true, 2, 6, 2}, IDC_MODE_STYLUS, {}},
        {{true, 2, 6, 1}, IDC_MODE_STYLUS, {}},
        {{true, 2, 6, 1}, IDC_ROTATION_90,
         {"Windows 7 OS tablet devices will automatically rotate the coordinates. After "
          "confirmation, please apply"}},
        {{true, 2, 5, 1}, IDC_ROTATION_90, {}},
    };
    for (const Case& c : cases) {
        // A new host and dialog for each case keep the messages of one version out of the next
        // comparison.
        auto h = testsupport::FakeDialogHost::fromTemplate(kRcPath, IDD_VEXITRACONTROLLER_DIALOG);
        CVexitraControllerDlg d;
        d.setLibraryLoader([this] { return lib.makeLibrary(); });
        d.setOsVersion(c.os);
        h->init(d);
        h->click(d, c.radio);
        EXPECT_EQ(h->messageTexts(), c.expected) << c.os.major << "." << c.os.minor << " " << c.radio;
    }
}

TEST_F(ControllerTest, RotationWarningIgnoresModesFromTwoUp) {
    start();
    // Set directly, because a 12 received from a frame would be split into 2 and the Mac Usage
    // flag. The value must count as two or more here, not be reduced to its last digit.
    dlg.m_Param.TouchMode = 12;  // after Apply with Mac usage
    click(IDC_ROTATION_180);
    EXPECT_TRUE(messages().empty());
    // Only the warning is left out; the new rotation is still stored, 180 degrees as 2.
    EXPECT_EQ(dlg.m_Param.Rotation, 2);
}
