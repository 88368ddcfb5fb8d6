/*
 * Records the messages that window procedures are given and compares the record with a table of
 * expected entries. The constructor hooks a static callback into the runtime, which finds the live
 * recorder through a file-level pointer and appends each message of a wanted kind to the log.
 * Tests read that log whole or by window and hand it to ExpectSequence, which walks both lists in
 * step and, at the first misfit, reports both in readable form through MessageName and the two
 * Describe overloads.
 */
#include "message_recorder.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "runtime/core/runtime.h"

namespace msgtest {
namespace {
// The watch is a plain function with no object passed to it, so the static Seen reaches its
// recorder through this pointer. That is why only one recorder can live at a time.
MessageRecorder* g_recorder = nullptr;
}

MessageRecorder::MessageRecorder(std::vector<UINT> kinds) : m_kinds(std::move(kinds))
{
    g_recorder = this;
    rt::SetMessageWatch(&MessageRecorder::Seen);
}

MessageRecorder::~MessageRecorder()
{
    rt::SetMessageWatch(nullptr);
    g_recorder = nullptr;
}

void MessageRecorder::Watch(std::vector<UINT> kinds)
{
    m_kinds = std::move(kinds);
    m_log.clear();
}

void MessageRecorder::Seen(const MSG& msg, bool posted)
{
    MessageRecorder* r = g_recorder;
    if (!r || (!r->m_kinds.empty() && std::find(r->m_kinds.begin(), r->m_kinds.end(), msg.message) == r->m_kinds.end()))
        return;
    r->m_log.push_back(Recorded{msg.hwnd, msg.message, msg.wParam, msg.lParam, posted});
}

std::vector<Recorded> MessageRecorder::Of(HWND hwnd) const
{
    std::vector<Recorded> out;
    std::copy_if(m_log.begin(), m_log.end(), std::back_inserter(out),
                 [hwnd](const Recorded& r) { return !hwnd || r.hwnd == hwnd; });
    return out;
}

std::vector<UINT> MessageRecorder::Messages(HWND hwnd) const
{
    std::vector<UINT> out;
    for (const Recorded& r : Of(hwnd))
        out.push_back(r.message);
    return out;
}

std::string MessageName(UINT message)
{
// The # operator takes the argument unexpanded, so WM_SIZE gives the text "WM_SIZE" beside its
// number.
#define LUMO_NAME(m) {m, #m}
    static const struct {
        UINT message;
        const char* name;
    } names[] = {
        LUMO_NAME(WM_NULL), LUMO_NAME(WM_CREATE), LUMO_NAME(WM_DESTROY), LUMO_NAME(WM_MOVE), LUMO_NAME(WM_SIZE),
        LUMO_NAME(WM_ACTIVATE), LUMO_NAME(WM_SETFOCUS), LUMO_NAME(WM_KILLFOCUS), LUMO_NAME(WM_ENABLE),
        LUMO_NAME(WM_SETTEXT), LUMO_NAME(WM_GETTEXT), LUMO_NAME(WM_GETTEXTLENGTH), LUMO_NAME(WM_PAINT),
        LUMO_NAME(WM_CLOSE), LUMO_NAME(WM_QUIT), LUMO_NAME(WM_ERASEBKGND), LUMO_NAME(WM_SHOWWINDOW),
        LUMO_NAME(WM_ACTIVATEAPP), LUMO_NAME(WM_SETCURSOR), LUMO_NAME(WM_MOUSEACTIVATE),
        LUMO_NAME(WM_WINDOWPOSCHANGING), LUMO_NAME(WM_WINDOWPOSCHANGED), LUMO_NAME(WM_GETICON),
        LUMO_NAME(WM_SETICON), LUMO_NAME(WM_NCCREATE), LUMO_NAME(WM_NCDESTROY), LUMO_NAME(WM_NCCALCSIZE),
        LUMO_NAME(WM_NCHITTEST), LUMO_NAME(WM_NCPAINT), LUMO_NAME(WM_NCACTIVATE), LUMO_NAME(WM_GETDLGCODE),
        LUMO_NAME(WM_NCMOUSEMOVE), LUMO_NAME(WM_NCLBUTTONDOWN), LUMO_NAME(WM_NCLBUTTONUP),
        LUMO_NAME(WM_NCLBUTTONDBLCLK), LUMO_NAME(WM_NCRBUTTONDOWN), LUMO_NAME(WM_NCRBUTTONUP),
        LUMO_NAME(WM_KEYDOWN), LUMO_NAME(WM_KEYUP), LUMO_NAME(WM_CHAR), LUMO_NAME(WM_SYSKEYDOWN),
        LUMO_NAME(WM_SYSKEYUP), LUMO_NAME(WM_SYSCHAR), LUMO_NAME(WM_INITDIALOG), LUMO_NAME(WM_COMMAND),
        LUMO_NAME(WM_SYSCOMMAND), LUMO_NAME(WM_TIMER), LUMO_NAME(WM_INITMENUPOPUP), LUMO_NAME(WM_MOUSEMOVE),
        LUMO_NAME(WM_LBUTTONDOWN), LUMO_NAME(WM_LBUTTONUP), LUMO_NAME(WM_LBUTTONDBLCLK), LUMO_NAME(WM_RBUTTONDOWN),
        LUMO_NAME(WM_RBUTTONUP), LUMO_NAME(WM_RBUTTONDBLCLK), LUMO_NAME(WM_MBUTTONDOWN), LUMO_NAME(WM_MBUTTONUP),
        LUMO_NAME(WM_MOUSEWHEEL), LUMO_NAME(WM_CAPTURECHANGED), LUMO_NAME(WM_ENTERSIZEMOVE),
        LUMO_NAME(WM_EXITSIZEMOVE), LUMO_NAME(WM_NCMOUSEHOVER), LUMO_NAME(WM_MOUSEHOVER),
        LUMO_NAME(WM_NCMOUSELEAVE), LUMO_NAME(WM_MOUSELEAVE),
    };
#undef LUMO_NAME
    for (const auto& n : names)
        if (n.message == message)
            return n.name;
    char text[32];
    // Numbers without a table entry are shown by range: 0x0403 becomes "WM_USER+3", 0x8002 becomes
    // "WM_APP+2", and 0xC001, past the application range, is printed as "0xC001".
    if (message >= WM_USER && message < WM_APP)
        std::snprintf(text, sizeof text, "WM_USER+%u", message - WM_USER);
    else if (message >= WM_APP && message < 0xC000)
        std::snprintf(text, sizeof text, "WM_APP+%u", message - WM_APP);
    else
        std::snprintf(text, sizeof text, "0x%04X", message);
    return text;
}

namespace {
std::string Describe(const Recorded& r)
{
    std::ostringstream out;
    out << MessageName(r.message) << (r.posted ? " posted" : " sent") << " wParam " << r.wParam << " to "
        << static_cast<const void*>(r.hwnd);
    return out.str();
}

std::string Describe(const Expected& e)
{
    std::ostringstream out;
    out << MessageName(e.message);
    if (e.checks & sent)
        out << " sent";
    if (e.checks & posted)
        out << " posted";
    if (e.checks & wparam)
        out << " wParam " << e.wParam;
    if (e.hwnd)
        out << " to " << static_cast<const void*>(e.hwnd);
    if (e.checks & optional)
        out << " (optional)";
    return out.str();
}

bool Matches(const Recorded& r, const Expected& e)
{
    // The message number must agree in any case; every other condition counts only when its bit is
    // set or a window is named. An entry with both sent and posted set can match nothing.
    return r.message == e.message && (!(e.checks & sent) || !r.posted) && (!(e.checks & posted) || r.posted) &&
           (!(e.checks & wparam) || r.wParam == e.wParam) && (!e.hwnd || r.hwnd == e.hwnd);
}
}  // namespace

void ExpectSequence(const std::vector<Recorded>& recorded, const std::vector<Expected>& expected,
                    std::source_location where)
{
    // i walks the recorded messages and j the expected entries. With A, optional B, C expected and
    // A, C recorded, A pairs with A, B is passed over with i still at 1, and C then pairs with C.
    // An optional entry takes a matching message as soon as it meets one, and the walk never goes
    // back.
    std::size_t i = 0, j = 0;
    std::string fault;
    while (j < expected.size() && fault.empty()) {
        if (i < recorded.size() && Matches(recorded[i], expected[j])) {
            ++i;
            ++j;
        } else if (expected[j].checks & optional) {
            ++j;
        } else {
            fault = i < recorded.size() ? "entry " + std::to_string(j) + " is not what came"
                                        : "entry " + std::to_string(j) + " never came";
        }
    }
    if (fault.empty() && i < recorded.size())
        fault = "more came than expected";
    if (fault.empty())
        return;
    std::ostringstream out;
    out << "message sequence: " << fault << "\nexpected:\n";
    for (std::size_t k = 0; k < expected.size(); ++k)
        out << "  " << k << ": " << Describe(expected[k]) << '\n';
    out << "recorded:\n";
    // i stopped at the first message that found no partner; if the record ran out first, i equals
    // its size and no line gets the mark.
    for (std::size_t k = 0; k < recorded.size(); ++k)
        out << "  " << k << ": " << Describe(recorded[k]) << (k == i ? "   <- here" : "") << '\n';
    // The default argument of where is evaluated at the call, so the failure points at the test's
    // line.
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << out.str();
}

}  // namespace msgtest
