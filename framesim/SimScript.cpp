/*
 * Turns script text into a SimScript, one line at a time. parseScript has tokenize cut a line into
 * a directive word and key=value fields, looks the directive up in a table, checks its keys and
 * calls its apply function. The apply functions share one ParseState, which refers to the script
 * being built, so a line can address only frames declared above it. A fault in a line travels as
 * an exception and ends as one text in the error list, and parsing goes on. The event lists are
 * sorted by time after the last line.
 */
#include "framesim/SimScript.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "devicelib/TextConversions.h"
#include "framesim/HexText.h"

namespace framesim {

vexitra::TouchParam defaultTouchParam() {
    vexitra::TouchParam p;
    // Zeroed first, so that every field not set below, and any padding, has a fixed value.
    std::memset(&p, 0, sizeof p);
    p.ValidMarker = vexitra::kTouchParamValidMarker;
    p.VariantCode = 1;
    p.TouchMode = 0;  // Auto
    p.CvClickCorrection = 3;
    p.CustVarMask = vexitra::USE_CLICK_POIN_TMODIFY | vexitra::USE_MOUSE_OVER_DELAY |
                    vexitra::USE_OBSTACLE_SCANTIME | vexitra::USE_AMBIENT_SKIP |
                    vexitra::USE_MAC_YOSEMITY;
    p.TouchObjectMax = 100;
    p.TouchObjectMin = 1;
    const std::int32_t identity[7] = {1, 0, 0, 0, 1, 0, 1};
    // Copied as raw bytes, so the local array must keep the element type and order of Calibration.
    std::memcpy(p.Calibration, identity, sizeof identity);
    p.RightClickMode = 1;  // Long Down
    p.TouchArea[0] = 0;
    p.TouchArea[1] = 0;
    p.TouchArea[2] = vexitra::kDeviceUnitMax;
    p.TouchArea[3] = vexitra::kDeviceUnitMax;
    p.TouchAction = 0;
    return p;
}

vexitra::HostConfig blankHostConfig() {
    vexitra::HostConfig c;
    std::memset(&c, 0, sizeof c);
    // Elements 0 and 4 are the diagonal of a 2x3 matrix stored row by row: 1,0,0 then 0,1,0.
    c.DisplayCalibration[0] = 1.0f;
    c.DisplayCalibration[4] = 1.0f;
    return c;
}

namespace {

// A bad line; the message becomes the report after "line N: ".
struct LineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The fields stay in a vector, repeated keys included, so that Fields can still see a duplicate
// and refuse it.
struct Line {
    std::string directive;
    std::vector<std::pair<std::string, std::string>> fields;
};

// '\r' counts as a blank because getline removes only the '\n'; a script with CRLF line ends would
// otherwise carry a '\r' in its last value.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Splits one line into its directive word and key=value fields. Returns false
// for a line that holds nothing but blanks and comment.
bool tokenize(const std::string& text, Line& line) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto skipBlanks = [&] {
        while (i < n && isBlank(text[i])) ++i;
    };
    skipBlanks();
    if (i == n || text[i] == '#') return false;
    while (i < n && !isBlank(text[i]) && text[i] != '#') line.directive += text[i++];
    // Each round takes one field. For usb=7 name="a b" the first round stores usb and 7, the
    // second name and a b; the loop ends at the end of the text or at a '#' outside quotes.
    for (;;) {
        skipBlanks();
        if (i == n || text[i] == '#') break;
        std::string key;
        while (i < n && !isBlank(text[i]) && text[i] != '=' && text[i] != '#') key += text[i++];
        // The '=' must follow the key directly: "usb = 7" stops at the blank and is refused here,
        // as is a bare word.
        if (i == n || text[i] != '=') throw LineError("field '" + key + "' has no value");
        ++i;  // '='
        if (key.empty()) throw LineError("field without a key");
        std::string value;
        if (i < n && text[i] == '"') {
            ++i;
            bool closed = false;
            while (i < n) {
                char c = text[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash escapes only a quote or another backslash, and stays an ordinary
                // character before anything else: "a\"b" gives a"b, while "C:\dir" keeps its
                // backslash. A value that ends in a backslash must double it, or the closing quote
                // is taken as text.
                if (c == '\\' && i < n && (text[i] == '"' || text[i] == '\\')) c = text[i++];
                value += c;
            }
            if (!closed) throw LineError("unterminated quote in '" + key + "'");
            // A closing quote must be followed by a blank, a comment or the end, so that "a"b=1 is
            // not read as two fields.
            if (i < n && !isBlank(text[i]) && text[i] != '#')
                throw LineError("text after the closing quote of '" + key + "'");
        } else {
            while (i < n && !isBlank(text[i]) && text[i] != '#') value += text[i++];
        }
        // An unquoted value may be empty, as in "x=": the key then counts as present with an empty
        // text, which is not the same as a missing key.
        line.fields.emplace_back(key, value);
    }
    return true;
}

// The fields of one line with typed, range-checked access.
class Fields {
public:
    explicit Fields(const Line& line) {
        for (const auto& kv : line.fields) {
            // emplace never overwrites, so a failed insertion means that the key is already there;
            // without the check the later value would be dropped silently.
            if (!values_.emplace(kv.first, kv.second).second)
                throw LineError("key '" + kv.first + "' given twice");
        }
    }

    bool has(const std::string& key) const { return values_.count(key) != 0; }
    const std::map<std::string, std::string>& all() const { return values_; }

    // Required keys are enforced by calling this without asking has() first. The reference points
    // into this object and is valid only as long as it lives.
    const std::string& text(const std::string& key) const {
        auto it = values_.find(key);
        if (it == values_.end()) throw LineError("missing '" + key + "'");
        return it->second;
    }

    // Decimal, or hexadecimal with 0x; optional minus sign.
    long long integer(const std::string& key, long long lo, long long hi) const {
        const std::string& v = text(key);
        const char* s = v.c_str();
        bool negative = false;
        // The sign is taken off here so that a 0x prefix can follow it: "-0x10" becomes base 16
        // with magnitude 16 and yields -16.
        if (*s == '-' || *s == '+') negative = (*s++ == '-');
        // The base is explicit, so a leading zero does not mean octal: "010" is ten.
        int base = 10;
        if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
            base = 16;
            s += 2;
        }
        // strtoull would itself skip blanks and accept another sign; requiring a digit first
        // refuses "--5" and "- 5". A hex letter in a decimal number passes here but stops strtoull
        // at once, so the check of end refuses it.
        if (*s == '\0' || !std::isxdigit(static_cast<unsigned char>(*s)))
            throw LineError("'" + key + "' is not a number: " + v);
        // strtoull sets errno on overflow but does not clear it on success, so a value left by an
        // earlier call would look like an error.
        errno = 0;
        char* end = nullptr;
        unsigned long long magnitude = std::strtoull(s, &end, base);
        if (*end != '\0' || errno == ERANGE) throw LineError("'" + key + "' is not a number: " + v);
        // This bound lies far inside long long, so the cast and the negation below cannot
        // overflow, whatever lo and hi are.
        if (magnitude > 0x7FFFFFFFFFFFull) throw LineError("'" + key + "' out of range: " + v);
        long long value = negative ? -static_cast<long long>(magnitude)
                                   : static_cast<long long>(magnitude);
        if (value < lo || value > hi) throw LineError("'" + key + "' out of range: " + v);
        return value;
    }

    // The fallback is not checked against lo and hi, so a default may lie outside what a script
    // can write. A key that is present but malformed is still an error and does not fall back.
    long long integerOr(const std::string& key, long long lo, long long hi, long long fallback) const {
        return has(key) ? integer(key, lo, hi) : fallback;
    }

    float real(const std::string& key) const {
        const std::string& v = text(key);
        char* end = nullptr;
        errno = 0;
        float value = std::strtof(v.c_str(), &end);
        // An empty text needs its own test, since strtof would leave end at the terminator and
        // return 0. isfinite refuses "nan" and "inf", which strtof accepts.
        if (v.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
            throw LineError("'" + key + "' is not a number: " + v);
        return value;
    }

    // Only values equal to 0 or 1 are accepted; "yes" or 2 makes the line bad.
    bool flag(const std::string& key, bool fallback) const {
        return has(key) ? integer(key, 0, 1) != 0 : fallback;
    }

private:
    std::map<std::string, std::string> values_;
};

// Holds a reference, so the script must outlive it.
struct ParseState {
    SimScript& script;
    // Index into script.frames of the frame a host/param line addresses.
    std::size_t frameFor(const Fields& f) const {
        if (script.frames.empty()) throw LineError("no frame declared before this line");
        // With frames usb=7 and then usb=9, a line without usb gets index 1 and one with usb=7
        // gets index 0.
        if (!f.has("usb")) return script.frames.size() - 1;
        const long long usb = f.integer("usb", INT32_MIN, INT32_MAX);
        for (std::size_t i = 0; i < script.frames.size(); ++i)
            if (script.frames[i].usbIndex == usb) return i;
        throw LineError("no frame with usb=" + f.text("usb"));
    }
    // applyFrame uses this to keep usb numbers unique, which is why frameFor can return the first
    // match.
    bool knowsUsb(long long usb) const {
        for (const auto& fr : script.frames)
            if (fr.usbIndex == usb) return true;
        return false;
    }
};

constexpr long long kIntMin = INT32_MIN;
constexpr long long kIntMax = INT32_MAX;
// This is 86400000 ms, which fits 32 bits, so the casts to uint32_t of event and loop times lose
// nothing.
constexpr long long kTimeMax = 24LL * 3600 * 1000;  // a day is plenty for a script
constexpr long long kPeriodMax = 60000;             // a frame that takes longer looks dead

void applyFrame(const Fields& f, ParseState& st) {
    // Built in a local that already holds the defaults of FrameSpec, which serve as fallbacks
    // below; it joins the script only after the last check.
    FrameSpec fr;
    fr.usbIndex = static_cast<int>(f.integer("usb", kIntMin, kIntMax));
    if (st.knowsUsb(fr.usbIndex)) throw LineError("a frame with usb=" + f.text("usb") + " exists");
    if (f.has("name")) fr.name = f.text("name");
    if (f.has("ver")) fr.version = f.text("ver");
    // The test is >=, so the longest text accepted is one character short of kDeviceTextSize.
    if (fr.name.size() >= vexitra::kDeviceTextSize || fr.version.size() >= vexitra::kDeviceTextSize)
        throw LineError("name or ver longer than 127 characters");
    fr.deviceType = static_cast<int>(f.integerOr("type", kIntMin, kIntMax, fr.deviceType));
    fr.vid = static_cast<int>(f.integerOr("vid", 0, 0xFFFF, fr.vid));
    fr.pid = static_cast<int>(f.integerOr("pid", 0, 0xFFFF, fr.pid));
    fr.xCells = static_cast<std::uint16_t>(f.integerOr("xcells", 0, 0xFFFF, fr.xCells));
    fr.yCells = static_cast<std::uint16_t>(f.integerOr("ycells", 0, 0xFFFF, fr.yCells));
    fr.xModuleCells = static_cast<std::uint16_t>(f.integerOr("xmodule", 0, 0xFFFF, fr.xModuleCells));
    fr.yModuleCells = static_cast<std::uint16_t>(f.integerOr("ymodule", 0, 0xFFFF, fr.yModuleCells));
    static const char* const tiltKeys[8] = {"xtilt1", "ytilt1", "xtilt2", "ytilt2",
                                            "xtilt3", "ytilt3", "xtilt4", "ytilt4"};
    // The position of a key in tiltKeys is its index in tilts, so the two orders must stay the
    // same.
    for (int i = 0; i < 8; ++i)
        fr.tilts[i] = static_cast<std::uint8_t>(f.integerOr(tiltKeys[i], 0, 255, 0));
    fr.attachedAtStart = f.flag("attached", true);
    // A period of 0 is refused, whereas bootms below may be 0.
    fr.dumpMs = static_cast<std::uint32_t>(f.integerOr("dumpms", 1, kPeriodMax, fr.dumpMs));
    fr.sysInfoAnswered = f.flag("sysinfo", true);
    fr.bootMs = static_cast<std::uint32_t>(f.integerOr("bootms", 0, kPeriodMax, fr.bootMs));
    // The default of -1 (no limit) is outside the accepted range: a script gets it by leaving ack
    // out, not by writing ack=-1.
    fr.ackLimit = static_cast<int>(f.integerOr("ack", 0, kIntMax, fr.ackLimit));
    if (f.has("newver")) fr.upgradedVersion = f.text("newver");
    if (fr.upgradedVersion.size() >= vexitra::kDeviceTextSize)
        throw LineError("newver longer than 127 characters");
    // FrameSpec gives touchParam no initial value, so it must be filled here; a later param line
    // may replace it.
    fr.touchParam = defaultTouchParam();
    st.script.frames.push_back(fr);
}

void applyHost(const Fields& f, ParseState& st) {
    const std::size_t index = st.frameFor(f);
    // Starts from a blank record, not from the frame's present one, so a second host line replaces
    // the first entirely: display=1 followed by a line with only port=3333 leaves DisplayNo at 0.
    vexitra::HostConfig c = blankHostConfig();
    // The limits here and below match the width of each target field, so no cast can wrap a value.
    c.DisplayNo = static_cast<std::int8_t>(f.integerOr("display", -128, 127, 0));
    c.TuioMode = static_cast<std::int8_t>(f.integerOr("tuio", -128, 127, 0));
    c.MouseEmulation = static_cast<std::int8_t>(f.integerOr("mouse", -128, 127, 0));
    c.Rotation = static_cast<std::int8_t>(f.integerOr("rotation", -128, 127, 0));
    c.ResolutionX = static_cast<std::int16_t>(f.integerOr("resx", -32768, 32767, 0));
    c.ResolutionY = static_cast<std::int16_t>(f.integerOr("resy", -32768, 32767, 0));
    c.OriginX = static_cast<std::int16_t>(f.integerOr("originx", -32768, 32767, 0));
    c.OriginY = static_cast<std::int16_t>(f.integerOr("originy", -32768, 32767, 0));
    c.TuioPort = static_cast<std::uint16_t>(f.integerOr("port", 0, 65535, 0));
    if (f.has("address")) {
        if (f.text("address").size() >= sizeof c.TuioAddress)
            throw LineError("address longer than 19 characters");
        vexitra::setFieldText(c.TuioAddress, sizeof c.TuioAddress, f.text("address"));
    }
    if (f.has("usbport")) {
        if (f.text("usbport").size() >= sizeof c.UsbPort)
            throw LineError("usbport longer than 35 characters");
        vexitra::setFieldText(c.UsbPort, sizeof c.UsbPort, f.text("usbport"));
    }
    if (f.has("calibration")) {
        std::stringstream in(f.text("calibration"));
        std::string item;
        int count = 0;
        while (std::getline(in, item, ',')) {
            char* end = nullptr;
            float v = std::strtof(item.c_str(), &end);
            // The count is tested before the write, so a seventh number is refused instead of
            // landing behind the six-element array. An empty item, as in "1,,0", is refused too.
            if (item.empty() || *end != '\0' || count == 6)
                throw LineError("calibration needs six comma-separated numbers");
            c.DisplayCalibration[count++] = v;
        }
        // Catches fewer than six numbers, including an empty text, for which the loop never runs.
        if (count != 6) throw LineError("calibration needs six comma-separated numbers");
    }
    st.script.frames[index].host = c;
}

void applyParam(const Fields& f, ParseState& st) {
    const std::size_t index = st.frameFor(f);
    // The two are equal when both keys are given or neither is, and both cases are errors.
    if (f.has("hex") == f.has("silent")) throw LineError("param needs either hex or silent");
    FrameSpec& fr = st.script.frames[index];
    if (f.has("silent")) {
        // The flag and the block are independent: silent=1 keeps the block, and a later hex line
        // does not end the silence; silent=0 does.
        fr.touchParamSilent = f.flag("silent", false);
        return;
    }
    const std::string& hex = f.text("hex");
    // Two digits per byte: the 170 digits of the format stand for an 85-byte block.
    if (hex.size() != 2 * sizeof(vexitra::TouchParam))
        throw LineError("hex must hold " + std::to_string(2 * sizeof(vexitra::TouchParam)) +
                        " hex digits, not " + std::to_string(hex.size()));
    // Decoded into a local, so a bad digit halfway leaves the frame's block as it was.
    vexitra::TouchParam block;
    if (!bytesFromHex(hex, &block, sizeof block)) throw LineError("hex holds a non-hex character");
    fr.touchParam = block;
}

// "10,0,10,3": level bytes, at most maxCount of them; an empty text is none.
std::vector<std::uint8_t> levelList(const Fields& f, const std::string& key, std::size_t maxCount) {
    std::vector<std::uint8_t> levels;
    if (!f.has(key)) return levels;
    const std::string& text = f.text(key);
    if (text.empty()) return levels;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // At most three digits keeps stoi from overflowing. The empty test refuses "1,,2" and a
        // comma at the end.
        if (item.empty() || item.size() > 3 ||
            !std::all_of(item.begin(), item.end(),
                         [](char c) { return c >= '0' && c <= '9'; }))
            throw LineError("'" + key + "' needs levels 0..255 separated by commas");
        const int value = std::stoi(item);
        if (value > 255) throw LineError("'" + key + "' level out of range: " + item);
        // Tested before the push, so exactly maxCount levels are allowed; an axis with 0 cells
        // refuses the first one.
        if (levels.size() == maxCount)
            throw LineError("'" + key + "' has more levels than the axis has cells (" +
                            std::to_string(maxCount) + ")");
        levels.push_back(static_cast<std::uint8_t>(value));
        // For "10,0" the first round finds the comma at 2, stores 10 and moves start to 3; the
        // second finds no comma, stores 0 and ends.
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return levels;
}

void applyLevels(const Fields& f, ParseState& st) {
    const std::size_t index = st.frameFor(f);
    FrameSpec& fr = st.script.frames[index];
    // Both axes are parsed before either is stored, so an error in y does not leave a new x
    // behind. An axis that is not given yields an empty list, which clears its earlier levels.
    std::vector<std::uint8_t> x = levelList(f, "x", fr.xCells);
    std::vector<std::uint8_t> y = levelList(f, "y", fr.yCells);
    fr.fixedLevelsX = std::move(x);
    fr.fixedLevelsY = std::move(y);
}

std::uint32_t eventTime(const Fields& f) {
    return static_cast<std::uint32_t>(f.integer("at", 0, kTimeMax));
}

void applyTouch(const Fields& f, ParseState& st) {
    TouchEventSpec e;
    e.atMs = eventTime(f);
    if (f.has("port") && f.has("usb")) throw LineError("touch takes port or usb, not both");
    e.port = static_cast<int>(f.integerOr("port", 0, 65535, e.port));
    // The lookup makes sure that the frame exists. Without usb the index keeps its default of -1,
    // which marks a touch keyed by port.
    if (f.has("usb")) e.usbIndex = static_cast<int>(st.script.frames[st.frameFor(f)].usbIndex);
    e.touchId = static_cast<int>(f.integer("id", kIntMin, kIntMax));
    e.eventType = static_cast<int>(f.integer("type", kIntMin, kIntMax));
    e.x = f.real("x");
    e.y = f.real("y");
    e.beginFrame = static_cast<int>(f.integerOr("begin", kIntMin, kIntMax, 1));
    e.commitFrame = static_cast<int>(f.integerOr("commit", kIntMin, kIntMax, 1));
    st.script.touches.push_back(e);
}

void applyMouse(const Fields& f, ParseState& st) {
    MouseEventSpec e;
    e.atMs = eventTime(f);
    e.type = static_cast<int>(f.integer("type", kIntMin, kIntMax));
    // Whole numbers only: x=0.5, fine for a touch, is an error here.
    e.x = static_cast<int>(f.integer("x", kIntMin, kIntMax));
    e.y = static_cast<int>(f.integer("y", kIntMin, kIntMax));
    st.script.mice.push_back(e);
}

void applyLoop(const Fields& f, ParseState& st) {
    // 0 is refused, since it means no loop; that is had by leaving the line out. The last loop
    // line wins.
    st.script.loopMs = static_cast<std::uint32_t>(f.integer("ms", 1, kTimeMax));
}

void applyAttachment(const Fields& f, ParseState& st, bool attach) {
    AttachEventSpec e;
    e.atMs = eventTime(f);
    // Unlike host or param, this needs usb and does not fall back to the frame declared last.
    e.usbIndex = static_cast<int>(f.integer("usb", kIntMin, kIntMax));
    e.attach = attach;
    if (f.has("after")) {
        e.afterCall = f.text("after");
        // An empty afterCall means timing from the registration, so after="" would otherwise
        // quietly change the meaning of the line.
        if (e.afterCall.empty()) throw LineError("'after' names no call");
    }
    e.sent = f.flag("sent", false);
    if (!st.knowsUsb(e.usbIndex)) throw LineError("no frame with usb=" + f.text("usb"));
    st.script.attachments.push_back(e);
}

// The key set is checked before apply runs, so a key newly read by an apply function must also be
// listed in the table, or every line that uses it is refused.
struct Directive {
    const char* name;
    std::set<std::string> keys;
    void (*apply)(const Fields&, ParseState&);
};

const std::vector<Directive>& directives() {
    // Built at the first call and kept, so the reference stays valid for later calls.
    static const std::vector<Directive> table = {
        {"frame",
         {"name", "ver", "type", "usb", "vid", "pid", "xcells", "ycells", "xmodule", "ymodule",
          "xtilt1", "ytilt1", "xtilt2", "ytilt2", "xtilt3", "ytilt3", "xtilt4", "ytilt4",
          "attached", "dumpms", "sysinfo", "bootms", "ack", "newver"},
         applyFrame},
        {"host",
         {"usb", "display", "tuio", "mouse", "rotation", "resx", "resy", "originx", "originy",
          "port", "address", "usbport", "calibration"},
         applyHost},
        {"param", {"usb", "hex", "silent"}, applyParam},
        {"touch", {"at", "port", "usb", "id", "type", "x", "y", "begin", "commit"}, applyTouch},
        {"mouse", {"at", "type", "x", "y"}, applyMouse},
        {"loop", {"ms"}, applyLoop},
        {"levels", {"usb", "x", "y"}, applyLevels},
        {"attach", {"at", "usb", "after", "sent"}, [](const Fields& f, ParseState& st) { applyAttachment(f, st, true); }},
        {"detach", {"at", "usb", "after", "sent"}, [](const Fields& f, ParseState& st) { applyAttachment(f, st, false); }},
    };
    return table;
}

// Stable, so events with the same time keep their script order: a press and a release both at=100
// are not swapped.
template <typename T>
void sortByTime(std::vector<T>& events) {
    std::stable_sort(events.begin(), events.end(),
                     [](const T& a, const T& b) { return a.atMs < b.atMs; });
}

}  // namespace

ParseResult parseScript(const std::string& text) {
    ParseResult result;
    ParseState state{result.script};
    std::istringstream in(text);
    std::string raw;
    int lineNumber = 0;
    while (std::getline(in, raw)) {
        // Counted before the line is looked at, so blank and comment lines count too and the
        // reported number matches the text.
        ++lineNumber;
        try {
            Line line;
            if (!tokenize(raw, line)) continue;
            const auto& table = directives();
            auto it = std::find_if(table.begin(), table.end(),
                                   [&](const Directive& d) { return line.directive == d.name; });
            if (it == table.end()) throw LineError("unknown directive '" + line.directive + "'");
            Fields fields(line);
            // Runs before apply, so a misspelt key is reported instead of being ignored in favour
            // of a default.
            for (const auto& kv : fields.all())
                if (!it->keys.count(kv.first))
                    throw LineError("unknown key '" + kv.first + "' for " + it->name);
            // A frame is added only when its whole line is good, and a host
            // or param line changes its frame only at the end, so a bad line
            // leaves no half-applied state behind.
            it->apply(fields, state);
        } catch (const std::exception& e) {
            // The first fault ends the work on its line, so a line adds at most one text.
            result.errors.push_back("line " + std::to_string(lineNumber) + ": " + e.what());
        }
    }
    // Sorted only now, because event lines may come in any time order. Frames are left in the
    // order of their declaration.
    sortByTime(result.script.touches);
    sortByTime(result.script.mice);
    sortByTime(result.script.attachments);
    return result;
}

}  // namespace framesim
