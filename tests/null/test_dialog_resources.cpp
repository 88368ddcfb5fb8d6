// The Windows edition's resource script (res/win/lumo.rc) holds the same
// three dialog templates as res/dialogs.cpp, which this runtime creates its
// dialogs from: ids, styles, extended styles, rectangles, captions, fonts
// and every control. The script is read as the resource compiler reads our
// subset of it: DIALOGEX, STYLE, EXSTYLE, CAPTION, FONT and CONTROL lines.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "res/resource.h"
#include "runtime/base/winapi.h"

namespace {

// The # operator makes the map key from the constant's own spelling, so key and value cannot drift
// apart. The cast brings unsigned style bits and plain int ids to the one type the map holds.
#define NAMED(name) {#name, static_cast<long>(name)}
// Every name the script may use in a style or an id.
const std::map<std::string, long> kNames = {
    NAMED(WS_POPUP), NAMED(WS_CHILD), NAMED(WS_VISIBLE), NAMED(WS_DISABLED), NAMED(WS_CAPTION),
    NAMED(WS_BORDER), NAMED(WS_SYSMENU), NAMED(WS_THICKFRAME), NAMED(WS_GROUP), NAMED(WS_TABSTOP),
    NAMED(WS_MINIMIZEBOX), NAMED(WS_MAXIMIZEBOX), NAMED(WS_EX_APPWINDOW), NAMED(WS_EX_TOOLWINDOW),
    NAMED(WS_EX_DLGMODALFRAME), NAMED(DS_SETFONT), NAMED(DS_MODALFRAME), NAMED(DS_FIXEDSYS), NAMED(DS_CENTER),
    NAMED(BS_PUSHBUTTON), NAMED(BS_DEFPUSHBUTTON), NAMED(SS_LEFT), NAMED(IDOK), NAMED(IDCANCEL),
    NAMED(IDD_LAUNCHER), NAMED(IDD_COMPANION), NAMED(IDD_GAME), NAMED(IDC_BTN_HOME), NAMED(IDC_BTN_PAY),
    NAMED(IDC_BTN_FORUM), NAMED(IDC_BTN_SERVICE), NAMED(IDC_BTN_CLOSE), NAMED(IDC_BTN_MINIMIZE),
    NAMED(IDC_ANIMATION), NAMED(IDC_LOGIN_PAGE),
};
#undef NAMED

// A number or a name, or names joined by '|'; nullopt for an unknown name.
std::optional<long> Evaluate(const std::string& expression)
{
    long value = 0;
    std::stringstream parts(expression);
    std::string part;
    while (std::getline(parts, part, '|')) {
        // The blanks around '|' stay in the part after splitting and would make the lookup miss,
        // so they go first: "WS_CHILD | WS_VISIBLE" becomes two clean names and ends as
        // 0x50000000.
        part = std::regex_replace(part, std::regex("^\\s+|\\s+$"), "");
        // Decimal digits alone count as a number. Other spellings, hexadecimal included, are taken
        // for names and fail below.
        if (std::regex_match(part, std::regex("[0-9]+"))) {
            value |= std::stol(part);
        } else if (auto it = kNames.find(part); it != kNames.end()) {
            value |= it->second;
        } else {
            // ADD_FAILURE marks the test failed without leaving it, so reading goes on and the
            // callers put -1 in place of the missing value.
            ADD_FAILURE() << "unknown name in the script: " << part;
            return std::nullopt;
        }
    }
    return value;
}

// rect holds x, y, width and height in script order, so one vector comparison covers all four.
struct ScriptControl {
    std::string text, className;
    long id = 0, style = 0;
    std::vector<long> rect;
};
struct ScriptDialog {
    std::vector<long> rect;
    long style = 0, exStyle = 0;
    std::string caption, font;
    long fontPoints = 0;
    std::vector<ScriptControl> controls;
};

// Works as a small state machine: current points at the dialog being filled and is null between
// dialogs. A file that cannot be opened yields an empty map, which the test's size check catches.
std::map<long, ScriptDialog> ReadScript(const std::string& path)
{
    std::ifstream in(path);
    std::map<long, ScriptDialog> dialogs;
    ScriptDialog* current = nullptr;
    const std::regex dialog(R"re(^(\w+) DIALOGEX (\d+), (\d+), (\d+), (\d+)\s*$)re");
    // The groups are text, id, class, style expression and rectangle. The style group runs up to
    // the next comma, so names joined by '|' reach Evaluate in one piece.
    const std::regex control(R"re(^\s*CONTROL "([^"]*)", (\w+), "(\w+)", ([^,]+), (\d+), (\d+), (\d+), (\d+)\s*$)re");
    const std::regex font(R"re(^FONT (\d+), "([^"]*)".*$)re");
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_match(line, m, dialog)) {
            // The pointer stays valid while further dialogs are added, because std::map does not
            // move its elements.
            current = &dialogs[Evaluate(m[1]).value_or(-1)];
            current->rect = {std::stol(m[2]), std::stol(m[3]), std::stol(m[4]), std::stol(m[5])};
        } else if (current == nullptr) {
            continue;
        } else if (line.rfind("STYLE ", 0) == 0) {
            // This assigns the whole style, so STYLE has to come before CAPTION, or the WS_CAPTION
            // bit added there would be lost.
            current->style = Evaluate(line.substr(6)).value_or(-1);
        } else if (line.rfind("EXSTYLE ", 0) == 0) {
            current->exStyle = Evaluate(line.substr(8)).value_or(-1);
        } else if (line.rfind("CAPTION ", 0) == 0) {
            // Nine characters precede the text and one quote follows it: CAPTION "Game" has 14
            // characters, which leaves substr(9, 4).
            current->caption = line.substr(9, line.size() - 10);
            current->style |= static_cast<long>(WS_CAPTION);  // the compiler adds it with a caption
        } else if (std::regex_match(line, m, font)) {
            current->fontPoints = std::stol(m[1]);
            current->font = m[2];
        } else if (std::regex_match(line, m, control)) {
            // ScriptControl wants the class before the id while the script has the id first, hence
            // m[3] ahead of m[2].
            current->controls.push_back({m[1], m[3], Evaluate(m[2]).value_or(-1), Evaluate(m[4]).value_or(-1),
                                         {std::stol(m[5]), std::stol(m[6]), std::stol(m[7]), std::stol(m[8])}});
        } else if (line == "END") {
            current = nullptr;
        }
    }
    return dialogs;
}

// Casts one character at a time, which is right for ASCII text. A null pointer gives an empty
// string, so a template without a caption equals a script without one.
std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (const wchar_t* p = text ? text : L""; *p; ++p)
        out += static_cast<char>(*p);
    return out;
}

TEST(DialogResources, WindowsScriptHoldsTheSameTemplates)
{
    const std::map<long, ScriptDialog> script = ReadScript(LUMO_SOURCE_DIR "/res/win/lumo.rc");
    // The loop below visits known ids only; this count catches an additional dialog in the script.
    ASSERT_EQ(3u, script.size());
    for (UINT id : {IDD_LAUNCHER, IDD_COMPANION, IDD_GAME}) {
        SCOPED_TRACE("dialog " + std::to_string(id));
        const DialogTemplate* data = FindDialogTemplate(id);
        ASSERT_NE(nullptr, data);
        ASSERT_EQ(1u, script.count(static_cast<long>(id)));
        const ScriptDialog& rc = script.at(static_cast<long>(id));
        EXPECT_EQ(static_cast<long>(data->style), rc.style);
        EXPECT_EQ(static_cast<long>(data->exStyle), rc.exStyle);
        EXPECT_EQ((std::vector<long>{data->x, data->y, data->cx, data->cy}), rc.rect);
        EXPECT_EQ(Narrow(data->caption), rc.caption);
        EXPECT_EQ(Narrow(data->fontName), rc.font);
        EXPECT_EQ(data->fontPoints, rc.fontPoints);
        // Has to stop the test on a mismatch, since the loop indexes the script's controls with
        // the template's count.
        ASSERT_EQ(static_cast<std::size_t>(data->itemCount), rc.controls.size());
        for (int i = 0; i < data->itemCount; ++i) {
            const DialogItemTemplate& item = data->items[i];
            // Pairs controls by position, so a changed order fails too; the order decides how Tab
            // moves.
            const ScriptControl& control = rc.controls[static_cast<std::size_t>(i)];
            SCOPED_TRACE("control " + std::to_string(item.id));
            EXPECT_EQ(item.id, control.id);
            EXPECT_EQ(Narrow(item.className), control.className);
            EXPECT_EQ(Narrow(item.text), control.text);
            EXPECT_EQ(static_cast<long>(item.style), control.style);
            EXPECT_EQ(0u, item.exStyle) << "the script gives controls no extended style";
            EXPECT_EQ((std::vector<long>{item.x, item.y, item.cx, item.cy}), control.rect);
        }
    }
}

}  // namespace
