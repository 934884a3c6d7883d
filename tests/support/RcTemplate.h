#pragma once
// A small reader of our .rc resource scripts, enough to seed a fake dialog
// host with the controls of a dialog template: ids, kinds, texts, styles and
// dialog-unit rectangles, in template order. Symbolic ids come from the
// script's own resource.h (looked up beside the script) and the usual
// Windows constants (IDOK, IDCANCEL, IDC_STATIC).
//
// It understands the statements our scripts use: DIALOGEX headers with
// STYLE/EXSTYLE/CAPTION/FONT, BEGIN/END bodies with LTEXT, CTEXT, RTEXT,
// GROUPBOX, PUSHBUTTON, DEFPUSHBUTTON, AUTORADIOBUTTON, RADIOBUTTON,
// AUTOCHECKBOX, CHECKBOX, EDITTEXT, ICON and CONTROL, and STRINGTABLE.
// Throws std::runtime_error on a file it cannot read or a dialog it lacks.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

struct RcControl {
    std::string keyword;     // LTEXT, AUTORADIOBUTTON, CONTROL, ...
    std::string kind;        // "static", "button", "radio", "check", "edit", "group",
                             // "icon", "list", "ipaddress", "line", "other"
    std::string windowClass; // CONTROL's class, else the keyword's implied class
    std::string text;
    int id = -1;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::set<std::string> styles;     // style names as written, e.g. "ES_NUMBER"
    std::set<std::string> notStyles;  // names written after NOT
    bool visible = true;
    bool disabled = false;
    bool group = false;  // starts a group (WS_GROUP, explicit or implied)
    bool isDefault = false;
    bool hasStyle(const std::string& s) const { return styles.count(s) != 0; }
};

struct RcDialog {
    int id = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    std::string fontFace;
    int fontSize = 0;
    std::set<std::string> styles;
    std::set<std::string> exStyles;
    std::vector<RcControl> controls;
    const RcControl* control(int id) const;  // first with that id, or null
};

class RcFile {
public:
    static std::shared_ptr<const RcFile> load(const std::string& rcPath);

    const RcDialog& dialog(int id) const;  // throws when absent
    bool hasDialog(int id) const { return dialogs_.count(id) != 0; }
    std::string string(int id) const;     // "" when absent
    // Other resources: id -> (type, file) for ICON lines and numeric types.
    const std::map<int, std::pair<std::string, std::string>>& resources() const {
        return resources_;
    }
    int symbol(const std::string& name) const;  // throws when unknown

private:
    std::map<std::string, int> symbols_;
    std::map<int, RcDialog> dialogs_;
    std::map<int, std::string> strings_;
    std::map<int, std::pair<std::string, std::string>> resources_;
    friend class RcParser;
};

}  // namespace testsupport
