/*
 * Turns a resource script into an RcFile in two passes over the same text. The first reads the
 * #define lines of each quoted include, the second parses the statements; the order matters
 * because evaluate throws on a name it has not met. Both work line by line: tokenize cuts a line
 * into tokens, splitFields groups them at commas, and RcParser takes their meaning from their
 * position. Dialog and string table bodies are consumed from the shared stream, so parse resumes
 * after their END. Results go straight into the RcFile's private maps, where a later entry with
 * the same key replaces the earlier one.
 */
#include "tests/support/RcTemplate.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

// A String's text is held without its quotes, so the string "," and a comma between fields have
// equal text and only kind tells them apart.
struct Token {
    enum Kind { Word, Number, String, Punct } kind;
    std::string text;
};

// The carriage return of a CRLF line counts as space and drops out here. The casts to unsigned
// char are needed because the ctype functions are undefined for negative values, which non-ASCII
// bytes can have.
std::vector<Token> tokenize(const std::string& line) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
            break;
        } else if (c == '"') {
            // A doubled quote stands for one quote and does not end the string. A backslash gives
            // newline or tab before n or t and otherwise yields the next character itself. Slashes
            // inside the string never reach the comment test above. An unclosed string ends with
            // the line.
            std::string s;
            ++i;
            while (i < line.size()) {
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        s += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (line[i] == '\\' && i + 1 < line.size()) {
                    const char e = line[i + 1];
                    s += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                    i += 2;
                    continue;
                }
                s += line[i++];
            }
            out.push_back({Token::String, s});
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            // Letters are taken too, so 0x1F and 100L each stay one token. A minus sign is not
            // part of the number; it becomes a Punct that evaluate applies.
            std::size_t j = i;
            while (j < line.size() && std::isalnum(static_cast<unsigned char>(line[j]))) ++j;
            out.push_back({Token::Number, line.substr(i, j - i)});
            i = j;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t j = i;
            while (j < line.size() &&
                   (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '_'))
                ++j;
            out.push_back({Token::Word, line.substr(i, j - i)});
            i = j;
        } else {
            out.push_back({Token::Punct, std::string(1, c)});
            ++i;
        }
    }
    return out;
}

// Starts with one empty field and keeps the empty ones between commas, so a field's index is its
// position in the statement even when an optional value is left out. The result always has at
// least one field.
std::vector<std::vector<Token>> splitFields(const std::vector<Token>& tokens, std::size_t from) {
    std::vector<std::vector<Token>> fields(1);
    for (std::size_t i = from; i < tokens.size(); ++i) {
        if (tokens[i].kind == Token::Punct && tokens[i].text == ",") fields.emplace_back();
        else fields.back().push_back(tokens[i]);
    }
    return fields;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// "res/app.rc" gives "res"; a bare file name gives ".", so that appending "/" and a header name
// works in both cases.
std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

class RcParser {
public:
    explicit RcParser(RcFile& file) : f_(file) {
        // This assignment replaces the whole map, so it has to come before the headers are read. A
        // header that defines one of these names again overrides the value here.
        f_.symbols_ = {{"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4},
                       {"IDIGNORE", 5}, {"IDYES", 6}, {"IDNO", 7}, {"IDC_STATIC", -1}};
    }

    void readSymbols(const std::string& headerPath) {
        std::istringstream in(readFile(headerPath));
        std::string line;
        while (std::getline(in, line)) {
            const auto t = tokenize(line);
            if (t.size() >= 3 && t[0].text == "#" && t[1].text == "define" &&
                t[2].kind == Token::Word) {
                // A define without a value, such as an include guard, is skipped. A value may name
                // a symbol from an earlier line, but a name defined only later makes evaluate
                // throw.
                std::vector<Token> value(t.begin() + 3, t.end());
                if (!value.empty()) f_.symbols_[t[2].text] = evaluate(value);
            }
        }
    }

    void parse(const std::string& text) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            const auto t = tokenize(line);
            if (t.empty() || t[0].text == "#") continue;
            if (t[0].text == "STRINGTABLE") {
                readStringTable(in);
            } else if (t.size() >= 2 && t[1].text == "DIALOGEX") {
                readDialog(in, t);
            } else if (t.size() >= 3 && t[2].kind == Token::String) {
                // The type keeps its written text: 1 24 "app.manifest" is stored under 1 as the
                // pair "24" and "app.manifest".
                f_.resources_[evaluate({t[0]})] = {t[1].text, t[2].text};
            }
        }
    }

private:
    // Returns at the first number or word, with the sign flipped for each minus before it; other
    // punctuation is passed over. For (-1) the bracket is skipped, the minus sets sign to -1, and
    // the 1 gives -1.
    int evaluate(const std::vector<Token>& tokens) const {
        int sign = 1;
        for (const Token& t : tokens) {
            if (t.kind == Token::Punct) {
                if (t.text == "-") sign = -sign;
                continue;
            }
            // Base 0 lets the prefix decide, so 0x1F is 31 and 010 is 8. stol stops at the first
            // character that does not fit, so 100L gives 100.
            if (t.kind == Token::Number) return sign * static_cast<int>(std::stol(t.text, nullptr, 0));
            if (t.kind == Token::Word) {
                const auto it = f_.symbols_.find(t.text);
                if (it == f_.symbols_.end()) throw std::runtime_error("unknown symbol " + t.text);
                return sign * it->second;
            }
        }
        throw std::runtime_error("empty value");
    }

    // NOT applies to the next word alone: for a control, NOT WS_VISIBLE | WS_TABSTOP puts
    // WS_VISIBLE in notStyles and WS_TABSTOP in styles. The bars and numeric styles are not words
    // and are passed over.
    static void readStyles(const std::vector<Token>& tokens, std::set<std::string>& styles,
                           std::set<std::string>* notStyles) {
        bool negate = false;
        for (const Token& t : tokens) {
            if (t.kind != Token::Word) continue;
            if (t.text == "NOT") {
                negate = true;
                continue;
            }
            if (negate && notStyles) notStyles->insert(t.text);
            else styles.insert(t.text);
            negate = false;
        }
    }

    void readStringTable(std::istream& in) {
        std::string line;
        while (std::getline(in, line)) {
            const auto t = tokenize(line);
            if (t.empty() || t[0].text == "BEGIN") continue;
            if (t[0].text == "END") return;
            if (t.size() >= 2 && t.back().kind == Token::String)
                f_.strings_[evaluate({t[0]})] = t.back().text;
        }
    }

    void readDialog(std::istream& in, const std::vector<Token>& header) {
        RcDialog d;
        d.id = evaluate({header[0]});
        // Tokens 0 and 1 are the id and DIALOGEX, so the fields start at 2. With fewer than four
        // of them the rectangle stays zero.
        const auto dims = splitFields(header, 2);
        if (dims.size() >= 4) {
            d.x = evaluate(dims[0]);
            d.y = evaluate(dims[1]);
            d.cx = evaluate(dims[2]);
            d.cy = evaluate(dims[3]);
        }
        std::string line;
        // Until BEGIN, lines are dialog properties and unknown ones are ignored. After it, each
        // line that is neither blank nor a directive is read as a control until END.
        bool body = false;
        while (std::getline(in, line)) {
            const auto t = tokenize(line);
            if (t.empty() || t[0].text == "#") continue;
            const std::string& k = t[0].text;
            if (!body) {
                if (k == "STYLE") readStyles({t.begin() + 1, t.end()}, d.styles, nullptr);
                else if (k == "EXSTYLE") readStyles({t.begin() + 1, t.end()}, d.exStyles, nullptr);
                else if (k == "CAPTION" && t.size() > 1) d.caption = t[1].text;
                else if (k == "FONT") {
                    // FONT 8, "MS Shell Dlg", 400 gives size 8 and the face name; further fields
                    // are not used.
                    const auto f = splitFields(t, 1);
                    if (f.size() >= 2 && !f[0].empty() && !f[1].empty()) {
                        d.fontSize = evaluate(f[0]);
                        d.fontFace = f[1][0].text;
                    }
                } else if (k == "BEGIN") body = true;
                continue;
            }
            if (k == "END") break;
            d.controls.push_back(readControl(t));
        }
        f_.dialogs_[d.id] = std::move(d);
    }

    RcControl readControl(const std::vector<Token>& t) {
        RcControl c;
        c.keyword = t[0].text;
        const auto fields = splitFields(t, 1);
        // A field past the end reads as empty rather than out of bounds, so optional styles may be
        // missing. An empty id or coordinate still makes evaluate throw. The empty vector is
        // static because the lambda returns a reference to it.
        auto field = [&](std::size_t i) -> const std::vector<Token>& {
            static const std::vector<Token> empty;
            return i < fields.size() ? fields[i] : empty;
        };
        auto text = [&](std::size_t i) {
            return field(i).empty() ? std::string() : field(i)[0].text;
        };
        // Index of the x field; y, cx and cy follow it. The default fits text, id, x, y, cx, cy,
        // style. EDITTEXT has no text, so everything moves down by one. CONTROL puts class and
        // style before x, which moves it to 4 and leaves the extended style at 8.
        std::size_t geometry = 2;
        if (c.keyword == "EDITTEXT") {
            c.id = evaluate(field(0));
            geometry = 1;
            readStyles(field(5), c.styles, &c.notStyles);
            c.kind = "edit";
            c.windowClass = "Edit";
        } else if (c.keyword == "CONTROL") {
            c.text = text(0);
            c.id = evaluate(field(1));
            c.windowClass = text(2);
            readStyles(field(3), c.styles, &c.notStyles);
            geometry = 4;
            readStyles(field(8), c.styles, &c.notStyles);
        } else {
            c.text = text(0);
            c.id = evaluate(field(1));
            readStyles(field(6), c.styles, &c.notStyles);
        }
        c.x = evaluate(field(geometry));
        c.y = evaluate(field(geometry + 1));
        c.cx = evaluate(field(geometry + 2));
        c.cy = evaluate(field(geometry + 3));

        const std::string& k = c.keyword;
        // The text keywords start a group without naming WS_GROUP; a CONTROL of class Static has
        // to name it.
        bool impliedGroup = false;
        if (k == "LTEXT" || k == "CTEXT" || k == "RTEXT") {
            c.kind = "static";
            c.windowClass = "Static";
            impliedGroup = true;
        } else if (k == "GROUPBOX") {
            c.kind = "group";
            c.windowClass = "Button";
        } else if (k == "PUSHBUTTON" || k == "DEFPUSHBUTTON") {
            c.kind = "button";
            c.windowClass = "Button";
            c.isDefault = k == "DEFPUSHBUTTON";
        } else if (k == "AUTORADIOBUTTON" || k == "RADIOBUTTON") {
            c.kind = "radio";
            c.windowClass = "Button";
        } else if (k == "AUTOCHECKBOX" || k == "CHECKBOX") {
            c.kind = "check";
            c.windowClass = "Button";
        } else if (k == "ICON") {
            c.kind = "icon";
            c.windowClass = "Static";
        } else if (k == "CONTROL") {
            // The kind depends on the styles, so they must have been read by now. Class names are
            // compared with exact case, and one not listed becomes "other".
            const std::string& cls = c.windowClass;
            if (cls == "SysListView32") c.kind = "list";
            else if (cls == "SysIPAddress32") c.kind = "ipaddress";
            else if (cls == "Static")
                c.kind = (c.hasStyle("SS_ETCHEDHORZ") || c.hasStyle("SS_ETCHEDVERT")) ? "line"
                                                                                    : "static";
            else if (cls == "Button")
                c.kind = c.hasStyle("BS_AUTORADIOBUTTON") ? "radio"
                         : c.hasStyle("BS_AUTOCHECKBOX")  ? "check"
                                                          : "button";
            else if (cls == "Edit") c.kind = "edit";
            else c.kind = "other";
        }
        if (c.kind.empty()) c.kind = "other";
        c.visible = c.notStyles.count("WS_VISIBLE") == 0;
        c.disabled = c.hasStyle("WS_DISABLED");
        // An explicit NOT WS_GROUP wins over both the implied and the written style.
        c.group = (impliedGroup || c.hasStyle("WS_GROUP")) && c.notStyles.count("WS_GROUP") == 0;
        return c;
    }

    RcFile& f_;
};

// Many controls can share IDC_STATIC (-1), and a lookup by it finds just the first in template
// order. The pointer refers into controls, so it lasts only while that vector is unchanged.
const RcControl* RcDialog::control(int controlId) const {
    for (const auto& c : controls)
        if (c.id == controlId) return &c;
    return nullptr;
}

std::shared_ptr<const RcFile> RcFile::load(const std::string& rcPath) {
    auto file = std::make_shared<RcFile>();
    RcParser parser(*file);
    const std::string text = readFile(rcPath);
    // Only our own headers are read; <windows.h> and friends are skipped.
    std::istringstream in(text);
    // The stream for this pass is separate from the one parse makes, so parse starts at the top
    // again. Includes inside the headers are not followed.
    std::string line;
    while (std::getline(in, line)) {
        const auto t = tokenize(line);
        if (t.size() >= 3 && t[0].text == "#" && t[1].text == "include" &&
            t[2].kind == Token::String)
            parser.readSymbols(directoryOf(rcPath) + "/" + t[2].text);
    }
    parser.parse(text);
    return file;
}

// The reference points into the file's map, so the caller must keep the RcFile alive while using
// it.
const RcDialog& RcFile::dialog(int id) const {
    const auto it = dialogs_.find(id);
    if (it == dialogs_.end()) throw std::runtime_error("no dialog " + std::to_string(id));
    return it->second;
}

std::string RcFile::string(int id) const {
    const auto it = strings_.find(id);
    return it == strings_.end() ? std::string() : it->second;
}

int RcFile::symbol(const std::string& name) const {
    const auto it = symbols_.find(name);
    if (it == symbols_.end()) throw std::runtime_error("unknown symbol " + name);
    return it->second;
}

}  // namespace testsupport
