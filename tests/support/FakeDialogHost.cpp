/*
 * Keeps a dialog's controls, lists and custom control sites in maps keyed by control id, so a
 * dialog class can run without real windows. Calls from the dialog change or read those maps;
 * operator actions such as click() change them first and then call the dialog's handlers, so a
 * handler sees the new state. A seeded host treats its template as the list of valid ids and notes
 * the others, while an unseeded one creates controls on first write. Message boxes, file dialogs
 * and modal children take their outcomes from queues, which must be filled before the dialog asks.
 */
#include "tests/support/FakeDialogHost.h"

#include <algorithm>

namespace testsupport {

namespace {
// Shared by all hosts and raised by 0x10 before use, so the first host gets handle 0x1010 and the
// next 0x1020. The handles are distinct and non-null but belong to no real window.
int nextWindowNumber = 0x1000;
}

FakeDialogHost::FakeDialogHost()
    : windowHandle_(reinterpret_cast<void*>(static_cast<std::uintptr_t>(nextWindowNumber += 0x10))) {}

// Delegates to the default constructor for the window handle. When the script is null or lacks the
// dialog, it returns with seeded_ still false, so the host then accepts unknown ids like an empty
// one.
FakeDialogHost::FakeDialogHost(std::shared_ptr<const RcFile> rc, int dialogId) : FakeDialogHost() {
    rc_ = std::move(rc);
    if (!rc_ || !rc_->hasDialog(dialogId)) return;
    seeded_ = true;
    const RcDialog& d = rc_->dialog(dialogId);
    caption_ = d.caption;
    int order = 0;
    for (const RcControl& c : d.controls) {
        // Counted before the id check, so controls without a usable id still take a place: with
        // ids 5, -1, 7 the stored orders are 1 and 3. Radio grouping relies on this order, not on
        // the map's order by id.
        ++order;
        if (c.id < 0) continue;
        // Controls sharing an id share one entry, and the last one in the template sets its
        // fields.
        FakeControl& fc = controls_[c.id];
        fc.kind = c.kind;
        // In an icon statement the text names the icon resource, so it is not kept as visible
        // text.
        fc.text = c.kind == "icon" ? std::string() : c.text;
        fc.visible = c.visible;
        fc.enabled = !c.disabled;
        fc.group = c.group;
        // The template gives position and extent, while Rect takes edges: x 10 with cx 50 gives a
        // right edge of 60.
        fc.rect = platform::Rect{c.x, c.y, c.x + c.cx, c.y + c.cy};
        fc.order = order;
        // The lookup alone creates the empty list, which keeps listAt() from reporting the id as
        // unknown.
        if (c.kind == "list") lists_[c.id];
    }
}

std::unique_ptr<FakeDialogHost> FakeDialogHost::fromTemplate(const std::string& rcPathInSource,
                                                             int dialogId) {
    return std::make_unique<FakeDialogHost>(
        RcFile::load(std::string(VEXITRA_SOURCE_DIR) + "/" + rcPathInSource), dialogId);
}

// Used by the writing side. On an unseeded host a missing control is created, so the result is
// null only on a seeded host, where the id is noted as well.
FakeControl* FakeDialogHost::find(int id) {
    const auto it = controls_.find(id);
    if (it != controls_.end()) return &it->second;
    if (seeded_) {
        unknownIds_.insert(id);
        return nullptr;
    }
    return &controls_[id];
}

// Reading never creates a control. On an unseeded host a missing id gives null without being
// noted, and the getters turn that into empty, false or zero.
const FakeControl* FakeDialogHost::find(int id) const {
    const auto it = controls_.find(id);
    if (it != controls_.end()) return &it->second;
    if (seeded_) unknownIds_.insert(id);
    return nullptr;
}

// Lets the setters write without a null check. For an id missing from a seeded host they write
// into a shared scratch control, reset on each such miss, so the values reach no real control and
// do not carry over to the next miss.
FakeControl& FakeDialogHost::at(int id) {
    FakeControl* c = find(id);
    static FakeControl sink;
    if (c == nullptr) {
        sink = FakeControl{};
        return sink;
    }
    return *c;
}

// Lookup for inspection by tests: unlike find(), it leaves unknownIds_ alone, so checking for a
// control does not itself count as using its id.
const FakeControl* FakeDialogHost::control(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : &it->second;
}

std::string FakeDialogHost::loadString(int id) const { return rc_ ? rc_->string(id) : std::string(); }

void FakeDialogHost::appendSystemMenuItem(int command, const std::string& text) {
    menuItems_.emplace_back(command, text);
}

void FakeDialogHost::placeWindow(int x, int y, int width, int height, bool topMost) {
    placement_ = platform::Rect{x, y, x + width, y + height};
    topMost_ = topMost;
}

// Counts a write even if the text is unchanged, and does not apply the text limit; only type()
// does.
void FakeDialogHost::setText(int id, const std::string& text) {
    FakeControl& c = at(id);
    c.text = text;
    ++c.textWrites;
}

std::string FakeDialogHost::getText(int id) const {
    const FakeControl* c = find(id);
    return c ? c->text : std::string();
}

void FakeDialogHost::setTextLimit(int id, int characters) { at(id).textLimit = characters; }

// Gives -1 both for a control whose limit was never set and for an id that does not exist.
int FakeDialogHost::textLimit(int id) const {
    const FakeControl* c = control(id);
    return c ? c->textLimit : -1;
}

int FakeDialogHost::textWrites(int id) const {
    const FakeControl* c = control(id);
    return c ? c->textWrites : 0;
}

void FakeDialogHost::setChecked(int id, bool checked) { at(id).checked = checked; }

bool FakeDialogHost::isChecked(int id) const {
    const FakeControl* c = find(id);
    return c && c->checked;
}

void FakeDialogHost::enable(int id, bool enabled) { at(id).enabled = enabled; }

bool FakeDialogHost::isEnabled(int id) const {
    const FakeControl* c = find(id);
    return c && c->enabled;
}

void FakeDialogHost::show(int id, bool visible) {
    at(id).visible = visible;
    // A created button is held twice, in controls_ and in createdButtons_. Visibility is written
    // to both, as moveControl() does for the rectangle, so both views agree.
    const auto b = createdButtons_.find(id);
    if (b != createdButtons_.end()) b->second.visible = visible;
}

bool FakeDialogHost::isVisible(int id) const {
    const FakeControl* c = find(id);
    return c && c->visible;
}

platform::Rect FakeDialogHost::controlRect(int id) const {
    const FakeControl* c = find(id);
    return c ? c->rect : platform::Rect{};
}

void FakeDialogHost::moveControl(int id, const platform::Rect& pixels) {
    at(id).rect = pixels;
    const auto b = createdButtons_.find(id);
    if (b != createdButtons_.end()) b->second.rect = pixels;
}

// Writes to controls_ directly instead of through at(), so a new id on a seeded host becomes a
// known control and is not noted as unknown. Repeating an id replaces the button record, but
// control fields not set here, such as the text limit, keep their values.
void FakeDialogHost::createButton(int id, const std::string& text, const platform::Rect& pixels,
                                  bool visible) {
    createdButtons_[id] = CreatedButton{id, text, pixels, visible};
    FakeControl& c = controls_[id];
    c.kind = "button";
    c.text = text;
    c.rect = pixels;
    c.visible = visible;
    c.enabled = true;
}

// Notes the id before creating the list, because afterwards it would look known. The list is
// created even for an unknown id, so later calls work on the same rows.
FakeList& FakeDialogHost::listAt(int id) {
    if (seeded_ && lists_.count(id) == 0) unknownIds_.insert(id);
    return lists_[id];
}

// Returns one shared empty list for a missing id, so the readers built on it need no null check
// and see zero rows and selection -1.
const FakeList& FakeDialogHost::list(int id) const {
    static const FakeList empty;
    const auto it = lists_.find(id);
    return it == lists_.end() ? empty : it->second;
}

void FakeDialogHost::listSetup(int id, platform::Color background, platform::Color text,
                               bool fullRowSelect, int iconId, int iconSize) {
    FakeList& l = listAt(id);
    l.setUp = true;
    l.background = background;
    l.textColor = text;
    l.fullRowSelect = fullRowSelect;
    l.iconId = iconId;
    l.iconSize = iconSize;
}

void FakeDialogHost::listAddColumn(int id, int column, const std::string& title, int width) {
    FakeList& l = listAt(id);
    // Clamps the position to the valid insert range: with two columns, 5 becomes 2 and appends,
    // and -1 becomes 0.
    const auto at = static_cast<std::size_t>(std::max(0, std::min<int>(column, static_cast<int>(l.columns.size()))));
    l.columns.insert(l.columns.begin() + static_cast<std::ptrdiff_t>(at), {title, width});
}

// Removes the rows and the selection that pointed into them; columns and the look from listSetup()
// stay.
void FakeDialogHost::listDeleteAll(int id) {
    FakeList& l = listAt(id);
    l.rows.clear();
    l.selection = -1;
}

int FakeDialogHost::listInsertRow(int id, int row, const std::string& text, int image) {
    FakeList& l = listAt(id);
    // Clamped like a column position, so a large row number appends: 100 in a list of three rows
    // gives 3. Callers need the returned index, not the one they asked for, for listSetCell() and
    // listSetRowData().
    const int at = std::max(0, std::min<int>(row, static_cast<int>(l.rows.size())));
    FakeListRow r;
    // At least one cell is made, so writing cells[0] is valid even before a column has been added.
    r.cells.assign(std::max<std::size_t>(1, l.columns.size()), std::string());
    r.cells[0] = text;
    r.image = image;
    l.rows.insert(l.rows.begin() + at, r);
    return at;
}

void FakeDialogHost::listSetCell(int id, int row, int column, const std::string& text) {
    FakeList& l = listAt(id);
    if (row < 0 || row >= static_cast<int>(l.rows.size()) || column < 0) return;
    // A report list shows only cells of existing columns.
    if (column >= static_cast<int>(l.columns.size())) return;
    auto& cells = l.rows[static_cast<std::size_t>(row)].cells;
    // A row inserted before later columns were added has too few cells. With one cell and a write
    // to column 2, it grows to three, the middle one empty.
    if (static_cast<int>(cells.size()) <= column) cells.resize(static_cast<std::size_t>(column) + 1);
    cells[static_cast<std::size_t>(column)] = text;
}

std::string FakeDialogHost::listCell(int id, int row, int column) const {
    const FakeList& l = list(id);
    if (row < 0 || row >= static_cast<int>(l.rows.size()) || column < 0) return {};
    const auto& cells = l.rows[static_cast<std::size_t>(row)].cells;
    // A column the row has no cell for reads as empty text, the same as a cell never written.
    return column < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(column)]
                                                   : std::string();
}

void FakeDialogHost::listSetRowData(int id, int row, std::intptr_t data) {
    FakeList& l = listAt(id);
    if (row >= 0 && row < static_cast<int>(l.rows.size())) l.rows[static_cast<std::size_t>(row)].data = data;
}

std::intptr_t FakeDialogHost::listRowData(int id, int row) const {
    const FakeList& l = list(id);
    if (row < 0 || row >= static_cast<int>(l.rows.size())) return 0;
    return l.rows[static_cast<std::size_t>(row)].data;
}

int FakeDialogHost::listRowCount(int id) const { return static_cast<int>(list(id).rows.size()); }

int FakeDialogHost::listSelectionMark(int id) const { return list(id).selection; }

// A row outside the list clears the selection to -1, whereas clickRow() leaves the old selection
// in that case.
void FakeDialogHost::listSelectRow(int id, int row) {
    FakeList& l = listAt(id);
    l.selection = (row >= 0 && row < static_cast<int>(l.rows.size())) ? row : -1;
}

void FakeDialogHost::setIpAddress(int id, std::uint32_t address) { at(id).ipAddress = address; }

std::uint32_t FakeDialogHost::ipAddress(int id) const {
    const FakeControl* c = find(id);
    return c ? c->ipAddress : 0;
}

// Adds one colour per call, not per character, so richColors tells how many pieces were appended
// since the last richClear().
void FakeDialogHost::richAppend(int id, const std::string& text, platform::Color color) {
    FakeControl& c = at(id);
    c.richText += text;
    c.richColors.push_back(color);
}

void FakeDialogHost::richClear(int id) {
    FakeControl& c = at(id);
    c.richText.clear();
    c.richColors.clear();
}

void FakeDialogHost::setRange(int id, int minimum, int maximum) {
    FakeControl& c = at(id);
    c.rangeMin = minimum;
    c.rangeMax = maximum;
}

void FakeDialogHost::setPos(int id, int position) { at(id).position = position; }

int FakeDialogHost::pos(int id) const {
    const FakeControl* c = find(id);
    return c ? c->position : 0;
}

// The message is recorded before an answer is chosen. Queued answers are used first in, first out,
// and an empty queue answers OK.
int FakeDialogHost::messageBox(const std::string& text, const std::string& caption,
                               unsigned flags) {
    messages_.push_back(ShownMessage{text, caption, flags});
    if (answers_.empty()) return platform::kIdOk;
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
}

std::vector<std::string> FakeDialogHost::messageTexts() const {
    std::vector<std::string> out;
    for (const auto& m : messages_) out.push_back(m.text);
    return out;
}

// An empty queue and a queued nullopt both act as a cancelled dialog: the result is false and path
// keeps its value. Only the nullopt uses up a queue entry.
bool FakeDialogHost::openFileDialog(const std::string&, const std::string&, std::string& path) {
    if (fileAnswers_.empty()) return false;
    const auto answer = fileAnswers_.front();
    fileAnswers_.pop_front();
    if (!answer) return false;
    path = *answer;
    return true;
}

bool FakeDialogHost::saveFileDialog(const std::string& filter, const std::string& defaultExt,
                                    std::string& path) {
    // Open and save dialogs share one answer queue, so a test must queue the paths in the order
    // the dialogs appear, whichever kind they are.
    return openFileDialog(filter, defaultExt, path);
}

// Runs a child to its end within this call: set up the nested host, prepare, OnInitDialog, act,
// then OnDestroy. The nested host has its own queues, so answers for the child's message boxes
// must be queued on it, for example in prepare.
int FakeDialogHost::runModal(platform::Dialog& child) {
    auto nested = rc_ ? std::make_unique<FakeDialogHost>(rc_, child.templateId())
                      : std::make_unique<FakeDialogHost>();
    nested->setApplicationName(applicationName_);
    nested->setClientSize(childClientSize_);
    nested->setChildClientSize(childClientSize_);
    ModalScript script;
    // Each modal run takes one script from the front. With none queued the default script has two
    // empty functions, and the child is only opened and closed.
    if (!modalScripts_.empty()) {
        script = std::move(modalScripts_.front());
        modalScripts_.pop_front();
    }
    if (script.prepare) script.prepare(*nested);
    nested->init(child);
    // Skipped when OnInitDialog already ended the dialog or asked the process to exit, since there
    // is then no open child to act on.
    if (script.act && !nested->endResult() && !nested->exitCode()) script.act(child, *nested);
    // A child nobody closed is closed the way the operator would: Escape.
    const int result = nested->endResult().value_or(platform::kIdCancel);
    // Runs while the nested host still exists, so the child may use its host here. The result was
    // read before this, so ending the dialog now would not change it.
    child.OnDestroy();
    modalTemplates_.push_back(child.templateId());
    // The nested host is kept rather than destroyed, so a test can inspect what the child showed
    // after it closed.
    children_.push_back(std::move(nested));
    return result;
}

bool FakeDialogHost::init(platform::Dialog& dialog) {
    // Must come before OnInitDialog, which can then reach the controls through the host.
    dialog.attachHost(this);
    return dialog.OnInitDialog();
}

void FakeDialogHost::click(platform::Dialog& dialog, int id) {
    FakeControl* c = find(id);
    if (c != nullptr && c->kind == "radio") {
        // Auto radio: clear the other radios of the group (from the group's
        // first control up to the next control that starts a group).
        int first = 0, last = 1 << 30;
        // Finds the clicked radio's group as the half-open range from first to last. With group
        // starts at orders 3 and 6, a click on order 4 gives 3 and 6, so radios 3 to 5 are
        // cleared. Without a later group start, last stays at its huge initial value.
        for (const auto& [otherId, other] : controls_) {
            if (other.group && other.order <= c->order && other.order > first) first = other.order;
            if (other.group && other.order > c->order && other.order < last) last = other.order;
        }
        for (auto& [otherId, other] : controls_)
            if (other.kind == "radio" && other.order >= first && other.order < last)
                other.checked = false;
        // Set after the loop, because the clicked radio lies in the range just cleared.
        c->checked = true;
    } else if (c != nullptr && c->kind == "check") {
        c->checked = !c->checked;
    }
    // Sent for an id without a control too, so a command can be tested that has no button in the
    // form.
    dialog.OnCommand(id, 0);
}

void FakeDialogHost::type(int id, const std::string& text) {
    // The new text replaces the old one and is cut at the limit in bytes: limit 3 turns "12345"
    // into "123". The dialog is not notified.
    FakeControl& c = at(id);
    c.text = (c.textLimit >= 0 && static_cast<int>(text.size()) > c.textLimit)
                 ? text.substr(0, static_cast<std::size_t>(c.textLimit))
                 : text;
}

void FakeDialogHost::clickRow(platform::Dialog& dialog, int listId, int row) {
    FakeList& l = listAt(listId);
    // A row outside the list keeps the selection but is still passed on, so the dialog's handling
    // of a click beside the rows can be tested.
    if (row >= 0 && row < static_cast<int>(l.rows.size())) l.selection = row;
    dialog.OnNotify(listId, platform::kNotifyClick, row);
}

// --- custom controls ---

void FakeControlSite::paintNow() {
    ++directPaints;
    if (control) control->paint(canvas);
}

void FakeControlSite::showMessage(const std::string& text) {
    // Goes through the host's message box, so the text is recorded with the others and uses up one
    // queued answer, which is ignored.
    host_.messageBox(text, host_.applicationName(), platform::kMbOk);
}

void FakeDialogHost::attachCustomControl(int id, platform::CustomControl* control) {
    const FakeControl* c = find(id);
    if (!c) return;
    const auto old = customControls_.find(id);
    if (old != customControls_.end()) {
        // The site leaves the map before the old control is told, so a lookup during
        // attached(nullptr) finds nothing. The local pointer keeps the site alive until that call
        // returns.
        std::unique_ptr<FakeControlSite> site = std::move(old->second);
        customControls_.erase(old);
        if (site->control) site->control->attached(nullptr);
    }
    if (!control) return;
    // A size set by the test wins; otherwise a seeded host scales the control's rectangle, so 100
    // x 80 becomes 150 x 130. This size remains on an unseeded host.
    platform::Size size{500, 100};
    const auto given = customSizes_.find(id);
    if (given != customSizes_.end())
        size = given->second;
    else if (seeded_)
        size = platform::Size{c->rect.width() * 3 / 2, c->rect.height() * 13 / 8};
    auto site = std::make_unique<FakeControlSite>(*this, control, size);
    site->canvas.setRecording(recordDrawing_);
    FakeControlSite* raw = site.get();
    // Stored before attached() is called, so the control's site can already be looked up from
    // inside that call. Moving the unique_ptr leaves the raw pointer valid.
    customControls_[id] = std::move(site);
    control->attached(raw);
}

void FakeDialogHost::setRecordDrawing(bool on) {
    // Remembered for sites attached later, besides being applied to the existing canvases below.
    recordDrawing_ = on;
    canvas_.setRecording(on);
    for (auto& entry : customControls_) entry.second->canvas.setRecording(on);
}

void FakeDialogHost::redrawControl(int id, bool erase) {
    // Only counts the request on the site; nothing is painted until the test calls
    // paintCustomControl().
    if (FakeControlSite* site = customControlSite(id)) site->invalidate(erase);
}

FakeControlSite* FakeDialogHost::customControlSite(int id) {
    const auto it = customControls_.find(id);
    return it == customControls_.end() ? nullptr : it->second.get();
}

platform::CustomControl* FakeDialogHost::customControl(int id) const {
    const auto it = customControls_.find(id);
    return it == customControls_.end() ? nullptr : it->second->control;
}

void FakeDialogHost::paintCustomControl(int id, platform::Canvas& canvas) {
    if (platform::CustomControl* control = customControl(id)) control->paint(canvas);
}

void FakeDialogHost::resizeCustomControl(int id, platform::Size size) {
    FakeControlSite* site = customControlSite(id);
    if (!site) return;
    // Updated before the callback, so clientSize() already agrees with the size the control is
    // told.
    site->size = size;
    if (site->control) site->control->sizeChanged(size);
}

}  // namespace testsupport
