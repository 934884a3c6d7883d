#pragma once
// A DialogHost that keeps every control's state in memory, for driving the
// portable dialog classes in tests the way an operator would: click, type,
// pick a row, answer a message box, and then look at what the dialog showed
// and what reached the device library.
//
// Seeded from a dialog template of an .rc script, the controls start with
// the form's texts, visibility and enabled state, and ids the form lacks are
// noted (unknownIds) so a typo in an id shows up in a test. Radio buttons
// and check boxes behave as the auto kinds do when clicked. Nothing sleeps:
// pauses are recorded. Modal children run against a nested fake host, with
// an optional script that acts inside the child.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Dialog.h"
#include "platform/DialogHost.h"
#include "tests/support/RcTemplate.h"
#include "tests/support/RecordingCanvas.h"

namespace testsupport {

struct FakeControl {
    std::string kind = "other";  // as RcControl::kind, "button" for created buttons
    std::string text;
    bool checked = false;
    bool enabled = true;
    bool visible = true;
    bool group = false;
    int textLimit = -1;  // -1: never set
    int textWrites = 0;  // setText calls (an edit the operator types into is not one)
    platform::Rect rect;  // dialog units from the template, pixels once moved
    std::uint32_t ipAddress = 0;
    std::string richText;
    std::vector<platform::Color> richColors;
    int rangeMin = 0, rangeMax = 0, position = 0;
    int order = 0;  // template order, for radio groups
};

struct FakeListRow {
    std::vector<std::string> cells;
    std::intptr_t data = 0;
    int image = -1;
};

struct FakeList {
    std::vector<std::pair<std::string, int>> columns;  // title, width
    std::vector<FakeListRow> rows;
    int selection = -1;
    bool setUp = false;
    platform::Color background{}, textColor{};
    bool fullRowSelect = false;
    int iconId = 0, iconSize = 0;
};

struct ShownMessage {
    std::string text;
    std::string caption;
    unsigned flags = 0;
};

struct CreatedButton {
    int id;
    std::string text;
    platform::Rect rect;
    bool visible;
};

class FakeDialogHost;

// The site a custom control is attached to on the fake host: it answers
// with a settable client size and counts what the control asked for.
// Direct paints (paintNow) draw onto `canvas`.
class FakeControlSite : public platform::CustomControlSite {
public:
    FakeControlSite(FakeDialogHost& host, platform::CustomControl* control, platform::Size size)
        : control(control), size(size), host_(host) {}
    platform::Size clientSize() const override { return size; }
    void invalidate(bool erase) override { ++(erase ? erasingInvalidations : plainInvalidations); }
    void paintNow() override;
    void showMessage(const std::string& text) override;

    platform::CustomControl* control;
    platform::Size size;
    int erasingInvalidations = 0;  // invalidate(true) and redrawControl(id, true)
    int plainInvalidations = 0;    // invalidate(false) and redrawControl(id, false)
    int directPaints = 0;
    RecordingCanvas canvas;

private:
    FakeDialogHost& host_;
};

// What a test does inside a modal child: prepare runs before the child's
// OnInitDialog (e.g. set its client size), act after it.
struct ModalScript {
    std::function<void(FakeDialogHost&)> prepare;
    std::function<void(platform::Dialog&, FakeDialogHost&)> act;
};

class FakeDialogHost : public platform::DialogHost {
public:
    // An empty host: every id is accepted and starts empty.
    FakeDialogHost();
    // A host seeded with the controls of dialog `dialogId` of the script.
    FakeDialogHost(std::shared_ptr<const RcFile> rc, int dialogId);
    // Loads the script from a path relative to the source tree.
    static std::unique_ptr<FakeDialogHost> fromTemplate(const std::string& rcPathInSource,
                                                        int dialogId);

    // --- DialogHost ---
    void* windowHandle() const override { return windowHandle_; }
    std::string applicationName() const override { return applicationName_; }
    std::string loadString(int id) const override;
    void setCaption(const std::string& caption) override { caption_ = caption; }
    platform::Size clientSize() const override { return clientSize_; }
    void endDialog(int result) override { endResult_ = result; }
    void exitProcess(int code) override { exitCode_ = code; }
    void appendSystemMenuItem(int command, const std::string& text) override;
    void setWindowIcon(int iconId) override { windowIcon_ = iconId; }
    void showMaximized() override { maximized_ = true; }
    void placeWindow(int x, int y, int width, int height, bool topMost) override;
    void setLayeredAlpha(std::uint8_t alpha) override { layeredAlpha_ = alpha; }
    platform::Canvas& clientCanvas() override { return canvas_; }
    void invalidate() override { ++invalidations_; }

    void setText(int id, const std::string& text) override;
    std::string getText(int id) const override;
    void setTextLimit(int id, int characters) override;
    void setChecked(int id, bool checked) override;
    bool isChecked(int id) const override;
    void enable(int id, bool enabled) override;
    bool isEnabled(int id) const override;
    void show(int id, bool visible) override;
    bool isVisible(int id) const override;
    void moveControl(int id, const platform::Rect& pixels) override;
    // The template's rectangle (dialog units) until the control is moved.
    platform::Rect controlRect(int id) const override;
    void setFocus(int id) override { focus_ = id; }
    void createButton(int id, const std::string& text, const platform::Rect& pixels,
                      bool visible) override;

    void listSetup(int id, platform::Color background, platform::Color text, bool fullRowSelect,
                   int iconId, int iconSize) override;
    void listAddColumn(int id, int column, const std::string& title, int width) override;
    void listDeleteAll(int id) override;
    int listInsertRow(int id, int row, const std::string& text, int image) override;
    void listSetCell(int id, int row, int column, const std::string& text) override;
    std::string listCell(int id, int row, int column) const override;
    void listSetRowData(int id, int row, std::intptr_t data) override;
    std::intptr_t listRowData(int id, int row) const override;
    int listRowCount(int id) const override;
    int listSelectionMark(int id) const override;
    void listSelectRow(int id, int row) override;

    void setIpAddress(int id, std::uint32_t address) override;
    std::uint32_t ipAddress(int id) const override;
    void richAppend(int id, const std::string& text, platform::Color color) override;
    void richClear(int id) override;
    void setRange(int id, int minimum, int maximum) override;
    void setPos(int id, int position) override;
    int pos(int id) const override;

    // Attaching keeps the object with a FakeControlSite; the host never
    // calls a control when it is destroyed (the dialog may be gone first).
    void attachCustomControl(int id, platform::CustomControl* control) override;
    void redrawControl(int id, bool erase) override;

    int messageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    bool openFileDialog(const std::string& filter, const std::string& defaultExt,
                        std::string& path) override;
    bool saveFileDialog(const std::string& filter, const std::string& defaultExt,
                        std::string& path) override;
    void setTimer(int id, unsigned milliseconds) override { timers_[id] = milliseconds; }
    void killTimer(int id) override { timers_.erase(id); }
    void pause(unsigned milliseconds) override { pauses_.push_back(milliseconds); }
    int runModal(platform::Dialog& child) override;

    // --- operator actions ---
    // Attaches the dialog and runs OnInitDialog.
    bool init(platform::Dialog& dialog);
    // A button click: auto radios check themselves and clear their group,
    // auto check boxes toggle; then the dialog gets OnCommand(id, 0).
    void click(platform::Dialog& dialog, int id);
    // Types into an edit (respecting a text limit, as the edit control does).
    void type(int id, const std::string& text);
    // A click on a list row (-1: below the rows): selects it, then notifies.
    void clickRow(platform::Dialog& dialog, int listId, int row);

    // --- scripting ---
    void setApplicationName(const std::string& name) { applicationName_ = name; }
    void setClientSize(platform::Size size) { clientSize_ = size; }
    // Whether the host's canvases keep what is drawn on them (see
    // RecordingCanvas::setRecording); on by default.
    void setRecordDrawing(bool on);
    // Client size given to modal children that their script does not set.
    void setChildClientSize(platform::Size size) { childClientSize_ = size; }
    void queueMessageBoxAnswer(int answer) { answers_.push_back(answer); }
    void queueFileDialogAnswer(std::optional<std::string> path) { fileAnswers_.push_back(path); }
    void queueModalScript(ModalScript script) { modalScripts_.push_back(std::move(script)); }

    // --- custom controls ---
    // Client size a control gets when attached; without it the template's
    // rectangle in dialog units is scaled as an 8-point dialog font does
    // (x 3/2, y 13/8), and 500 x 100 on an unseeded host.
    void setCustomControlSize(int id, platform::Size size) { customSizes_[id] = size; }
    // The site of an attached control, null when none is attached.
    FakeControlSite* customControlSite(int id);
    platform::CustomControl* customControl(int id) const;
    // A paint request of the control window, drawn onto canvas.
    void paintCustomControl(int id, platform::Canvas& canvas);
    // The control window got a new size (WM_SIZE).
    void resizeCustomControl(int id, platform::Size size);

    // --- what happened ---
    const std::vector<ShownMessage>& messages() const { return messages_; }
    std::vector<std::string> messageTexts() const;
    const std::vector<unsigned>& pauses() const { return pauses_; }
    std::optional<int> exitCode() const { return exitCode_; }
    std::optional<int> endResult() const { return endResult_; }
    const std::map<int, unsigned>& timers() const { return timers_; }
    const std::vector<std::pair<int, std::string>>& systemMenuItems() const { return menuItems_; }
    int windowIcon() const { return windowIcon_; }
    bool maximized() const { return maximized_; }
    std::optional<platform::Rect> placement() const { return placement_; }
    bool topMost() const { return topMost_; }
    std::optional<std::uint8_t> layeredAlpha() const { return layeredAlpha_; }
    RecordingCanvas& canvas() { return canvas_; }
    int focus() const { return focus_; }
    int textLimit(int id) const;
    int textWrites(int id) const;
    const std::map<int, CreatedButton>& createdButtons() const { return createdButtons_; }
    const FakeList& list(int id) const;
    const FakeControl* control(int id) const;
    // Modal children in the order they ran, with their template ids.
    const std::vector<std::unique_ptr<FakeDialogHost>>& children() const { return children_; }
    const std::vector<int>& modalTemplates() const { return modalTemplates_; }
    // Ids used on a seeded host that its template does not have.
    const std::set<int>& unknownIds() const { return unknownIds_; }

private:
    FakeControl* find(int id);
    const FakeControl* find(int id) const;
    FakeControl& at(int id);
    FakeList& listAt(int id);

    std::shared_ptr<const RcFile> rc_;
    bool seeded_ = false;
    std::map<int, FakeControl> controls_;
    std::map<int, FakeList> lists_;
    mutable std::set<int> unknownIds_;

    void* windowHandle_;
    std::string applicationName_ = "VexitraController";
    std::string caption_;
    platform::Size clientSize_{1000, 800};
    platform::Size childClientSize_{1000, 800};
    std::optional<int> endResult_;
    std::optional<int> exitCode_;
    std::vector<std::pair<int, std::string>> menuItems_;
    int windowIcon_ = 0;
    bool maximized_ = false;
    std::optional<platform::Rect> placement_;
    bool topMost_ = false;
    std::optional<std::uint8_t> layeredAlpha_;
    RecordingCanvas canvas_;
    int invalidations_ = 0;
    int focus_ = 0;
    std::map<int, CreatedButton> createdButtons_;
    std::vector<ShownMessage> messages_;
    std::deque<int> answers_;
    std::deque<std::optional<std::string>> fileAnswers_;
    std::map<int, unsigned> timers_;
    std::vector<unsigned> pauses_;
    std::deque<ModalScript> modalScripts_;
    std::vector<std::unique_ptr<FakeDialogHost>> children_;
    std::vector<int> modalTemplates_;
    std::map<int, std::unique_ptr<FakeControlSite>> customControls_;
    std::map<int, platform::Size> customSizes_;
    bool recordDrawing_ = true;
};

}  // namespace testsupport
