// The framework's core on the null driver: strings and maps, run-time class
// information, message maps, Default(), subclassing, pre-translation, the
// handle map and window placement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/afx/afxwin.h"
#include "null_fixture.h"

namespace {

// ---------------------------------------------------------------- CString and CMap

TEST(FrameworkString, MakeLowerChangesOnlyAsciiCapitals)
{
    // The capital at the start of the tail has a lower-case form in Unicode, so its survival shows
    // that case mapping leaves characters outside ASCII alone. The same tail is expected after
    // MakeUpper.
    CString s(L"ZarvoCLIENT=1 \u00C4\u0130\u00DF");
    s.MakeLower();
    EXPECT_EQ(s, CString(L"zarvoclient=1 \u00C4\u0130\u00DF"));
    s.MakeUpper();
    EXPECT_EQ(s, CString(L"ZARVOCLIENT=1 \u00C4\u0130\u00DF"));
}

TEST(FrameworkString, SlicesClampToTheString)
{
    // Out-of-range arguments are cut to what exists instead of failing. Mid(-3) starts at 0 and
    // gives the whole string, Mid(4, 9) stops at the end with "ef", and a negative count, as in
    // Left(-1) or Mid(2, -1), gives an empty string.
    const CString s(L"abcdef");
    struct Case {
        CString got;
        const wchar_t* want;
    } cases[] = {
        {s.Left(2), L"ab"},    {s.Left(-1), L""},   {s.Left(99), L"abcdef"}, {s.Right(2), L"ef"},
        {s.Right(0), L""},     {s.Right(99), L"abcdef"}, {s.Mid(4), L"ef"},  {s.Mid(-3), L"abcdef"},
        {s.Mid(9), L""},       {s.Mid(1, 3), L"bcd"}, {s.Mid(4, 9), L"ef"},   {s.Mid(2, -1), L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, CString(c.want));
}

TEST(FrameworkString, SearchingAndComparing)
{
    // The slashes sit at indices 1 and 3. A search from index 2 therefore finds 3, and one from
    // 99, past the end, reports -1 like a plain miss.
    const CString s(L"a/b/c");
    EXPECT_EQ(s.Find(L'/'), 1);
    EXPECT_EQ(s.Find(L'/', 2), 3);
    EXPECT_EQ(s.Find(L'x'), -1);
    EXPECT_EQ(s.Find(L"b/c"), 2);
    EXPECT_EQ(s.Find(L'/', 99), -1);
    EXPECT_EQ(s.ReverseFind(L'/'), 3);
    EXPECT_EQ(s.Compare(L"a/b/c"), 0);
    EXPECT_LT(s.Compare(L"a/b/d"), 0);
    EXPECT_EQ(CString(L"AbC").CompareNoCase(L"aBc"), 0);
    EXPECT_NE(CString(L"\u00C4").CompareNoCase(L"\u00E4"), 0);  // only A to Z fold
    EXPECT_TRUE(L"x" == CString(L"x"));
    EXPECT_TRUE(CString(L"x") != CString(L"y"));
}

TEST(FrameworkString, FormatReadsStringsAsWide)
{
    CString s;
    // %s takes wide text and %hs narrow text, so the argument types must match these specifiers.
    // 2.25 is an exact tie in binary and is expected to round to the even digit: "2.2", padded
    // with two spaces to the width of 5.
    s.Format(L"%s=%d;%c;%hs;%5.1f", L"key", 42, L'W', "narrow", 2.25);
    EXPECT_EQ(s, CString(L"key=42;W;narrow;  2.2"));
    // Far longer than a small formatting buffer would hold: 5000 characters plus the two angle
    // brackets must give 5002, with nothing cut off.
    std::wstring longText(5000, L'q');
    s.Format(L"<%s>", longText.c_str());
    EXPECT_EQ(s.GetLength(), 5002);
}

TEST(FrameworkString, BufferRoundTrip)
{
    CString s(L"ab");
    // GetBuffer makes room for 10 characters although the string holds 2, which is what allows the
    // writes past its old end.
    wchar_t* p = s.GetBuffer(10);
    p[0] = L'x';
    p[1] = L'y';
    p[2] = L'z';
    p[3] = 0;
    // Without an argument, ReleaseBuffer takes the length from the terminator, so the zero stored
    // at p[3] is what makes the result "xyz".
    s.ReleaseBuffer();
    EXPECT_EQ(s, CString(L"xyz"));
    s.GetBuffer(5);
    // An explicit length overrides the terminator: the buffer still holds "xyz", but the string is
    // cut to one character.
    s.ReleaseBuffer(1);
    EXPECT_EQ(s, CString(L"x"));
}

TEST(FrameworkMap, LookupSetRemove)
{
    CMap<UINT, UINT&, int, int&> map;
    EXPECT_EQ(map.GetHashTableSize(), 17u);
    // The map's argument types are non-const references, so keys and values must be named
    // variables; literals would not bind.
    UINT k1 = 1, k2 = 2;
    int v1 = 10, v2 = 20;
    map.SetAt(k1, v1);
    map.SetAt(k2, v2);
    int got = 0;
    EXPECT_TRUE(map.Lookup(k2, got));
    EXPECT_EQ(got, 20);
    EXPECT_TRUE(map.RemoveKey(k2));
    EXPECT_FALSE(map.Lookup(k2, got));
    EXPECT_EQ(map.GetCount(), 1);
}

// ---------------------------------------------------------------- run-time classes

class CKindBase : public CWnd {
    DECLARE_DYNAMIC(CKindBase)
};
// The second argument links this class to its base, and that link is what IsKindOf follows. It has
// to name the real direct base, or checks against classes further up would go wrong.
IMPLEMENT_DYNAMIC(CKindBase, CWnd)
class CKindDerived : public CKindBase {
    DECLARE_DYNAMIC(CKindDerived)
};
IMPLEMENT_DYNAMIC(CKindDerived, CKindBase)

TEST(FrameworkRuntimeClass, IsKindOfFollowsTheBaseChain)
{
    // No window is created for these objects; class information belongs to the C++ type and does
    // not depend on m_hWnd.
    CKindDerived derived;
    CKindBase base;
    EXPECT_TRUE(derived.IsKindOf(RUNTIME_CLASS(CKindDerived)));
    EXPECT_TRUE(derived.IsKindOf(RUNTIME_CLASS(CKindBase)));
    EXPECT_TRUE(derived.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_TRUE(derived.IsKindOf(RUNTIME_CLASS(CObject)));
    // The chain is followed towards the base and not back, so a base object is not of the derived
    // kind. CDialog is not on its chain either.
    EXPECT_FALSE(base.IsKindOf(RUNTIME_CLASS(CKindDerived)));
    EXPECT_FALSE(base.IsKindOf(RUNTIME_CLASS(CDialog)));
    EXPECT_STREQ(derived.GetRuntimeClass()->m_lpszClassName, "CKindDerived");
}

// ---------------------------------------------------------------- windows

// A window class whose procedure records what reaches it: the procedure
// that the framework's objects pass unhandled messages to.
std::vector<std::string> g_log;
// The probe numbers stay clear of WM_USER + 1 and + 2, which CMapProbe handles, so they pass
// through that class unhandled.
constexpr UINT WM_PROBE_DEFAULT = WM_USER + 5;
constexpr UINT WM_PROBE_NESTED = WM_USER + 6;

// Multiplying wParam by 10 makes an answer from here distinguishable from a map handler's: wParam
// 2 returns 20. The probe message ends here, while sizes and commands are logged and still go on
// to DefWindowProcW.
LRESULT RecorderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PROBE_DEFAULT) {
        g_log.push_back("recorder:" + std::to_string(wParam) + "," + std::to_string(lParam));
        return static_cast<LRESULT>(wParam) * 10;
    }
    if (msg == WM_SIZE)
        g_log.push_back("recorder:size " + std::to_string(LOWORD(static_cast<DWORD_PTR>(lParam))));
    if (msg == WM_COMMAND)
        g_log.push_back("recorder:command " + std::to_string(LOWORD(wParam)));
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void RegisterRecorder()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = &RecorderProc;
    wc.lpszClassName = L"FwRecorder";
    RegisterClassW(&wc);  // fails harmlessly once registered
}

// Creates a window with no CWnd object behind it, for tests that attach, subclass or wrap one
// later. It is hidden unless the caller passes WS_VISIBLE, and a window without a parent is left
// for the caller to destroy.
HWND MakeRawWindow(DWORD style = WS_POPUP, HWND parent = nullptr)
{
    RegisterRecorder();
    return CreateWindowExW(0, L"FwRecorder", L"raw", style, 10, 10, 100, 80, parent, nullptr, nullptr, nullptr);
}

// Zero until the fixture's SetUp registers the message. The system assigns the id at run time, so
// it cannot be a constant like the WM_USER messages.
UINT g_probeRegistered = 0;

class CMapProbe : public CWnd {
public:
    // The sum shows that both parameters arrive intact: 3 and 4 give 7.
    LRESULT OnUser1(WPARAM w, LPARAM l)
    {
        g_log.push_back("base:user1");
        return static_cast<LRESULT>(w) + l;
    }
    LRESULT OnUser2(WPARAM, LPARAM)
    {
        g_log.push_back("base:user2");
        return 2;
    }
    LRESULT OnRegistered(WPARAM w, LPARAM)
    {
        g_log.push_back("base:registered");
        return static_cast<LRESULT>(w) + 1000;
    }
    void OnClickedOk() { g_log.push_back("base:clicked-ok"); }
    void OnMenu100() { g_log.push_back("base:menu100"); }
    // The base result is returned unchanged because a WM_CREATE answer of -1 would make the
    // window's creation fail.
    afx_msg int OnCreate(LPCREATESTRUCT cs)
    {
        g_log.push_back("base:create");
        return CWnd::OnCreate(cs);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMapProbe, CWnd)
    ON_WM_CREATE()
    ON_MESSAGE(WM_USER + 1, OnUser1)
    ON_MESSAGE(WM_USER + 2, OnUser2)
    ON_REGISTERED_MESSAGE(g_probeRegistered, OnRegistered)
    ON_BN_CLICKED(IDOK, OnClickedOk)
    ON_COMMAND(100, OnMenu100)
END_MESSAGE_MAP()

class CMapProbeDerived : public CMapProbe {
public:
    // Answers the same message as the base class's OnUser1 without calling it, so the log shows
    // which map was searched first.
    LRESULT OnUser1Derived(WPARAM, LPARAM)
    {
        g_log.push_back("derived:user1");
        return -1;
    }
    DECLARE_MESSAGE_MAP()
};
// The second argument names the map to search next. It must be CMapProbe, or messages without an
// entry here would miss the base handlers.
BEGIN_MESSAGE_MAP(CMapProbeDerived, CMapProbe)
    ON_MESSAGE(WM_USER + 1, OnUser1Derived)
END_MESSAGE_MAP()

class FrameworkWindowTest : public NullDriverTest {
protected:
    // g_log is shared by the whole file, so entries left by an earlier test have to go before a
    // new one compares it. The registered id is kept once it is nonzero.
    void SetUp() override
    {
        NullDriverTest::SetUp();
        g_log.clear();
        if (!g_probeRegistered)
            g_probeRegistered = RegisterWindowMessageW(L"FrameworkTest-Probe-{0B1D}");
    }
};

TEST_F(FrameworkWindowTest, MessageMapDispatchesByMessageCommandAndRegisteredId)
{
    // CreateEx below refers to the class by name, so it has to be registered first.
    RegisterRecorder();
    CMapProbe wnd;
    ASSERT_TRUE(wnd.CreateEx(0, L"FwRecorder", L"probe", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
    // The object is attached before the window's first messages.
    ASSERT_FALSE(g_log.empty());
    EXPECT_EQ(g_log.front(), "base:create");

    // The whole log is compared, so a message that reached both the map and RecorderProc would
    // fail its row. Command 101 has no map entry, so the recorder logs it and DefWindowProcW
    // supplies the 0; the probe message returns 2 * 10 = 20.
    struct Case {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
        std::vector<std::string> log;
    } cases[] = {
        {WM_USER + 1, 3, 4, 7, {"base:user1"}},
        {g_probeRegistered, 5, 0, 1005, {"base:registered"}},
        {WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0, 0, {"base:clicked-ok"}},
        // Another notification code of the same control is not this entry's.
        {WM_COMMAND, MAKEWPARAM(IDOK, 5), 0, 0, {"recorder:command 1"}},
        {WM_COMMAND, MAKEWPARAM(100, 0), 0, 0, {"base:menu100"}},
        {WM_COMMAND, MAKEWPARAM(101, 0), 0, 0, {"recorder:command 101"}},
        {WM_PROBE_DEFAULT, 2, 3, 20, {"recorder:2,3"}},
    };
    for (const Case& c : cases) {
        g_log.clear();
        EXPECT_EQ(wnd.SendMessage(c.msg, c.wParam, c.lParam), c.result) << "message " << c.msg;
        EXPECT_EQ(g_log, c.log) << "message " << c.msg;
    }
}

TEST_F(FrameworkWindowTest, DerivedMapComesFirstAndBaseEntriesStillApply)
{
    CMapProbeDerived wnd;
    // A null class name leaves the choice of window class to the framework, so RecorderProc is not
    // involved and the log holds just the map handlers' entries.
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, L"derived", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
    g_log.clear();
    EXPECT_EQ(wnd.SendMessage(WM_USER + 1, 1, 1), -1);
    // The derived map has no entry for this message or for the registered one below, so both fall
    // through to CMapProbe's map.
    EXPECT_EQ(wnd.SendMessage(WM_USER + 2), 2);
    EXPECT_EQ(wnd.SendMessage(g_probeRegistered, 1), 1001);
    EXPECT_EQ(g_log, (std::vector<std::string>{"derived:user1", "base:user2", "base:registered"}));
}

class CDefaultProbe : public CWnd {
public:
    // The nested send runs through the same object before Default() is called, so the framework
    // has to restore the outer message afterwards. Otherwise Default() would replay the nested
    // one, and the recorder would neither log the probe's parameters nor multiply its wParam.
    LRESULT OnProbe(WPARAM, LPARAM)
    {
        g_log.push_back("map:probe");
        // A message handled in between does not change what Default() replays.
        SendMessage(WM_PROBE_NESTED);
        return Default() + 1;
    }
    LRESULT OnNested(WPARAM, LPARAM)
    {
        g_log.push_back("map:nested");
        return 0;
    }
    // Logs before calling the base handler, which passes the message to the replaced procedure;
    // hence "map:size" comes ahead of "recorder:size".
    afx_msg void OnSize(UINT type, int cx, int cy)
    {
        g_log.push_back("map:size");
        CWnd::OnSize(type, cx, cy);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDefaultProbe, CWnd)
    ON_MESSAGE(WM_PROBE_DEFAULT, OnProbe)
    ON_MESSAGE(WM_PROBE_NESTED, OnNested)
    ON_WM_SIZE()
END_MESSAGE_MAP()

LRESULT OuterProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// OuterProc calls through this pointer for each message it receives, so it must be set before the
// next message is sent to the window.
WNDPROC g_outerPrevious = nullptr;
LRESULT OuterProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PROBE_DEFAULT)
        g_log.push_back("outer");
    return CallWindowProcW(g_outerPrevious, hwnd, msg, wParam, lParam);
}

TEST_F(FrameworkWindowTest, DefaultReplaysTheMessageToTheReplacedProcedure)
{
    RegisterRecorder();
    CDefaultProbe wnd;
    ASSERT_TRUE(wnd.CreateEx(0, L"FwRecorder", L"d", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
    g_log.clear();
    // The recorder returns 4 * 10 = 40 and OnProbe adds 1.
    EXPECT_EQ(wnd.SendMessage(WM_PROBE_DEFAULT, 4, 9), 41);
    EXPECT_EQ(g_log, (std::vector<std::string>{"map:probe", "map:nested", "recorder:4,9"}));

    g_log.clear();
    // The size message arrives during this call, so the log can be checked at once. A popup
    // without a border has a client width equal to its window width, 77.
    wnd.MoveWindow(0, 0, 77, 50);
    EXPECT_EQ(g_log, (std::vector<std::string>{"map:size", "recorder:size 77"}));

    // A procedure put in front of the framework's passes messages on through
    // CallWindowProcW: outer, then the map, then the procedure it replaced.
    g_outerPrevious = SetWindowLongW(wnd.m_hWnd, GWL_WNDPROC, &OuterProc);
    // Fatal on mismatch, since the messages below are forwarded through this pointer. The expected
    // log has one "outer" entry because OuterProc does not log the nested message.
    ASSERT_EQ(g_outerPrevious, &CWnd::AfxWndProc);
    g_log.clear();
    EXPECT_EQ(SendMessageW(wnd.m_hWnd, WM_PROBE_DEFAULT, 1, 2), 11);
    EXPECT_EQ(g_log, (std::vector<std::string>{"outer", "map:probe", "map:nested", "recorder:1,2"}));
}

class CSubclassProbe : public CWnd {
public:
    LONG_PTR procSeen = 0;
    DWORD styleSeen = 0;
    int preSubclassCalls = 0;
    // Takes its readings during the call, because the window procedure is replaced later in the
    // subclassing. m_hWnd must already be set here for both queries to work.
    void PreSubclassWindow() override
    {
        ++preSubclassCalls;
        procSeen = GetWindowLongPtrW(m_hWnd, GWL_WNDPROC);
        styleSeen = GetStyle();
    }
    // Returns wParam unchanged where RecorderProc returns ten times as much, so 6 or 60 tells
    // which of them answered.
    LRESULT OnProbe(WPARAM w, LPARAM)
    {
        g_log.push_back("sub:probe");
        return static_cast<LRESULT>(w);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSubclassProbe, CWnd)
    ON_MESSAGE(WM_PROBE_DEFAULT, OnProbe)
END_MESSAGE_MAP()

TEST_F(FrameworkWindowTest, SubclassWindowRoutesThroughTheMapUntilUnsubclassed)
{
    // WS_DISABLED serves as a marker: seeing it in styleSeen shows that the hook read the style of
    // this existing window.
    HWND raw = MakeRawWindow(WS_POPUP | WS_DISABLED);
    ASSERT_NE(raw, nullptr);
    CSubclassProbe wnd;
    ASSERT_TRUE(wnd.SubclassWindow(raw));
    EXPECT_EQ(wnd.preSubclassCalls, 1);
    EXPECT_EQ(wnd.procSeen, reinterpret_cast<LONG_PTR>(&RecorderProc));  // not yet replaced
    EXPECT_TRUE(wnd.styleSeen & WS_DISABLED);
    EXPECT_EQ(GetWindowLongPtrW(raw, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(&CWnd::AfxWndProc));
    EXPECT_EQ(CWnd::FromHandlePermanent(raw), &wnd);

    CSubclassProbe other;
    EXPECT_FALSE(other.SubclassWindow(raw));  // one object per window

    g_log.clear();
    EXPECT_EQ(SendMessageW(raw, WM_PROBE_DEFAULT, 6, 0), 6);
    EXPECT_EQ(g_log, std::vector<std::string>{"sub:probe"});

    // Restores the old procedure and drops the handle map entry, but leaves the window alive. The
    // probe message then returns 60 from RecorderProc, and the test must destroy the window
    // itself.
    EXPECT_EQ(wnd.UnsubclassWindow(), raw);
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(raw), nullptr);
    g_log.clear();
    EXPECT_EQ(SendMessageW(raw, WM_PROBE_DEFAULT, 6, 0), 60);
    EXPECT_EQ(g_log, std::vector<std::string>{"recorder:6,0"});
    DestroyWindow(raw);
}

// ---------------------------------------------------------------- pre-translation

class CPreProbe : public CWnd {
public:
    explicit CPreProbe(std::string name) : m_name(std::move(name)) {}
    bool m_swallow = false;
    // A nonzero result ends the walk, so m_swallow decides whether windows further up are asked.
    BOOL PreTranslateMessage(MSG*) override
    {
        g_log.push_back(m_name);
        return m_swallow;
    }

private:
    std::string m_name;
};

TEST_F(FrameworkWindowTest, PreTranslateWalksFromTheTargetUpThroughParentsAndOwners)
{
    // A (popup) > B (child) > C (child); D (popup owned by A) > E (child).
    CPreProbe a("A"), b("B"), c("C"), d("D"), e("E");
    ASSERT_TRUE(a.CreateEx(0, nullptr, L"A", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr));
    ASSERT_TRUE(b.Create(nullptr, L"B", WS_VISIBLE, CRect(0, 0, 100, 100), &a, 1));
    ASSERT_TRUE(c.Create(nullptr, L"C", WS_VISIBLE, CRect(0, 0, 50, 50), &b, 2));
    ASSERT_TRUE(d.CreateEx(0, nullptr, L"D", WS_POPUP, 0, 0, 100, 100, a.m_hWnd, nullptr));
    ASSERT_TRUE(e.Create(nullptr, L"E", WS_VISIBLE, CRect(0, 0, 50, 50), &d, 3));

    // The stop window is still asked before the walk ends: stopping at B logs C and B. From E the
    // walk reaches D as parent and then A as D's owner. A swallower ends it in the same place but
    // with TRUE.
    struct Case {
        CWnd* target;
        HWND stop;
        CPreProbe* swallower;
        BOOL result;
        std::vector<std::string> log;
    } cases[] = {
        {&c, nullptr, nullptr, FALSE, {"C", "B", "A"}},
        {&c, nullptr, &b, TRUE, {"C", "B"}},
        {&c, b.m_hWnd, nullptr, FALSE, {"C", "B"}},
        {&e, nullptr, nullptr, FALSE, {"E", "D", "A"}},
        {&e, d.m_hWnd, nullptr, FALSE, {"E", "D"}},
        {&a, nullptr, &a, TRUE, {"A"}},
    };
    for (const Case& k : cases) {
        // Sets the flag on all five objects, which also clears the one left by the previous row. A
        // null swallower matches none of them.
        for (CPreProbe* p : {&a, &b, &c, &d, &e})
            p->m_swallow = p == k.swallower;
        g_log.clear();
        // The message is never sent or posted; the walk takes its starting point from the window
        // handle in it.
        MSG msg{k.target->m_hWnd, WM_KEYDOWN, VK_F5, 0, 0, {0, 0}};
        EXPECT_EQ(CWnd::WalkPreTranslateTree(k.stop, &msg), k.result);
        EXPECT_EQ(g_log, k.log);
    }
}

TEST_F(FrameworkWindowTest, WindowsWithoutAnObjectAreSkippedByTheWalk)
{
    CPreProbe top("top");
    ASSERT_TRUE(top.CreateEx(0, nullptr, L"top", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr));
    // This window sits between the two probes and has no CWnd object, so the walk must go through
    // its handle to get from leaf to top.
    HWND middle = MakeRawWindow(WS_CHILD | WS_VISIBLE, top.m_hWnd);
    CPreProbe leaf("leaf");
    ASSERT_TRUE(leaf.CreateEx(0, nullptr, L"leaf", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, middle, nullptr));
    g_log.clear();
    MSG msg{leaf.m_hWnd, WM_CHAR, L'a', 0, 0, {0, 0}};
    EXPECT_FALSE(CWnd::WalkPreTranslateTree(nullptr, &msg));
    EXPECT_EQ(g_log, (std::vector<std::string>{"leaf", "top"}));
}

// ---------------------------------------------------------------- handle map and lifetime

TEST_F(FrameworkWindowTest, TemporaryWrappersStandInForWindowsWithoutAnObject)
{
    HWND raw = MakeRawWindow();
    CWnd* temp = CWnd::FromHandle(raw);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->m_hWnd, raw);
    EXPECT_TRUE(temp->m_nFlags & WF_TEMPORARY);
    // Asking again returns the same wrapper, yet the permanent lookup below does not count it as
    // an attached object.
    EXPECT_EQ(CWnd::FromHandle(raw), temp);
    EXPECT_EQ(CWnd::FromHandlePermanent(raw), nullptr);
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);

    // Freeing the wrappers leaves the window alone.
    CWnd::DeleteTempMap();
    EXPECT_TRUE(IsWindow(raw));
    // The earlier pointer died with the temporary map, so the wrapper has to be fetched again
    // before use.
    temp = CWnd::FromHandle(raw);
    EXPECT_EQ(temp->GetStyle() & WS_POPUP, WS_POPUP);

    // Once an object is attached, it is what the handle map answers.
    CWnd owner;
    ASSERT_TRUE(owner.Attach(raw));
    EXPECT_EQ(CWnd::FromHandle(raw), &owner);
    EXPECT_EQ(owner.Detach(), raw);
    // With the owner detached, clearing the map makes the next FromHandle build a new wrapper
    // instead of finding the earlier one.
    CWnd::DeleteTempMap();

    // A wrapper can destroy its window; it stays valid until idle time.
    temp = CWnd::FromHandle(raw);
    EXPECT_TRUE(temp->DestroyWindow());
    EXPECT_FALSE(IsWindow(raw));
    CWnd::DeleteTempMap();
}

// Instances must come from new, since PostNcDestroy deletes them. The flag passed in must outlive
// the object, because the destructor writes to it.
class CSelfDeleting : public CWnd {
public:
    explicit CSelfDeleting(bool* deleted) : m_deleted(deleted) {}
    ~CSelfDeleting() override { *m_deleted = true; }
    void PostNcDestroy() override { delete this; }
    void OnDestroy()
    {
        g_log.push_back("destroy");
        CWnd::OnDestroy();
    }
    DECLARE_MESSAGE_MAP()

private:
    bool* m_deleted;
};
BEGIN_MESSAGE_MAP(CSelfDeleting, CWnd)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TEST_F(FrameworkWindowTest, DestructionDetachesTheObjectAndCallsPostNcDestroy)
{
    bool deleted = false;
    auto* wnd = new CSelfDeleting(&deleted);
    ASSERT_TRUE(wnd->CreateEx(0, nullptr, L"self", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    // The handle is copied because wnd is gone once DestroyWindow returns, and the later checks
    // still need it.
    HWND hwnd = wnd->m_hWnd;
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), wnd);
    g_log.clear();
    // The object is deleted inside this call, yet TRUE must still come back, so DestroyWindow may
    // not touch members after PostNcDestroy has run.
    EXPECT_TRUE(wnd->DestroyWindow());
    EXPECT_TRUE(deleted);
    EXPECT_EQ(g_log, std::vector<std::string>{"destroy"});
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
}

TEST_F(FrameworkWindowTest, ChildObjectsAreDetachedWithTheirParentAndObjectsTakeTheirWindowAlong)
{
    HWND childHwnd = nullptr;
    // Declared outside the block so that it outlives the parent. The parent's destructor destroys
    // both windows, and the child object must end up with a null handle instead of a stale one.
    CWnd child;
    {
        CWnd parent;
        ASSERT_TRUE(parent.CreateEx(0, nullptr, L"p", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
        ASSERT_TRUE(child.Create(nullptr, L"c", WS_VISIBLE, CRect(0, 0, 10, 10), &parent, 5));
        childHwnd = child.m_hWnd;
        // Looks the child up by the id 5 given to Create, and must return the attached object
        // itself, not a temporary wrapper.
        EXPECT_EQ(parent.GetDlgItem(5), &child);
        EXPECT_EQ(child.GetParent(), &parent);
    }
    EXPECT_FALSE(IsWindow(childHwnd));
    EXPECT_EQ(child.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(childHwnd), nullptr);
}

// ---------------------------------------------------------------- placement and drawing

TEST_F(FrameworkWindowTest, CenterWindowUsesAVisibleOwnerElseTheWorkAreaAndStaysInside)
{
    driver.SetWorkArea(RECT{0, 0, 1920, 1040});
    // Row one: the owner's centre is (300, 250), so a 200 x 100 popup goes to (200, 200). A hidden
    // owner is ignored, and the work area's centre (960, 520) gives (860, 470). In row three,
    // centring gives left 1750, which would end at 1950, so it is pulled back to 1720. In the last
    // row (-300, -250) is raised to (0, 0).
    struct Case {
        RECT ownerRect;
        bool ownerVisible;
        POINT want;
    } cases[] = {
        {{100, 100, 500, 400}, true, {200, 200}},
        {{100, 100, 500, 400}, false, {860, 470}},
        {{1800, 900, 1900, 1000}, true, {1720, 900}},
        {{-300, -300, -100, -100}, true, {0, 0}},
    };
    for (const Case& c : cases) {
        CWnd owner, popup;
        ASSERT_TRUE(owner.CreateEx(0, nullptr, L"o", WS_POPUP, c.ownerRect.left, c.ownerRect.top,
                                   c.ownerRect.right - c.ownerRect.left, c.ownerRect.bottom - c.ownerRect.top,
                                   nullptr, nullptr));
        if (c.ownerVisible)
            owner.ShowWindow(SW_SHOWNA);
        // For a WS_POPUP window the parent argument sets the owner, which is the window
        // CenterWindow looks at.
        ASSERT_TRUE(popup.CreateEx(0, nullptr, L"w", WS_POPUP, 0, 0, 200, 100, owner.m_hWnd, nullptr));
        popup.CenterWindow();
        CRect r;
        popup.GetWindowRect(r);
        EXPECT_EQ(r.left, c.want.x);
        EXPECT_EQ(r.top, c.want.y);
        EXPECT_EQ(r.Width(), 200);
        EXPECT_EQ(r.Height(), 100);
    }
}

TEST_F(FrameworkWindowTest, CenterWindowPlacesAChildInItsParentsClientArea)
{
    CWnd parent, child;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"p", WS_POPUP, 50, 60, 300, 200, nullptr, nullptr));
    ASSERT_TRUE(child.Create(nullptr, L"c", WS_VISIBLE, CRect(0, 0, 100, 50), &parent, 1));
    child.CenterWindow();
    CRect r;
    child.GetWindowRect(r);
    // GetWindowRect reports screen coordinates, so the parent's origin (50, 60) has to be taken
    // off. In the 300 x 200 client area, the child's left is (300 - 100) / 2 = 100 and its top is
    // (200 - 50) / 2 = 75.
    parent.ScreenToClient(r);
    EXPECT_EQ(r, CRect(100, 75, 200, 125));
}

TEST(FrameworkDC, Draw3dRectGivesTheCornersToTheSecondColour)
{
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP dib = CreateDib32(7, -6, &bits);
    ASSERT_NE(dib, nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    {
        CDC* wrapper = CDC::FromHandle(dc);
        const COLORREF white = RGB(255, 255, 255), red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
        CRect all(0, 0, 7, 6), box(1, 1, 6, 5);
        wrapper->FillSolidRect(all, white);
        wrapper->Draw3dRect(box, red, blue);
        // Rows of the 7 x 6 surface: W white, R the first colour, B the second.
        const char* want[] = {
            "WWWWWWW",
            "WRRRRBW",
            "WRWWWBW",
            "WRWWWBW",
            "WBBBBBW",
            "WWWWWWW",
        };
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 7; ++x) {
                COLORREF expected = want[y][x] == 'W' ? white : (want[y][x] == 'R' ? red : blue);
                EXPECT_EQ(GetPixel(dc, x, y), expected) << "at " << x << "," << y;
            }
        }
        CDC::DeleteTempMap();
    }
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
}

TEST_F(FrameworkWindowTest, MenuWrapperBuildsAndDestroysItsMenu)
{
    // Kept outside the block so that the handle can be queried after the wrapper's destructor has
    // run. GetMenuItemCount answers -1 for a handle that is no longer a menu.
    HMENU handle = nullptr;
    {
        CMenu menu;
        ASSERT_TRUE(menu.CreatePopupMenu());
        handle = menu.GetSafeHmenu();
        EXPECT_TRUE(menu.AppendMenu(MF_STRING, 1, L"one"));
        EXPECT_TRUE(menu.AppendMenu(MF_STRING, 2, L"two"));
        EXPECT_EQ(GetMenuItemCount(handle), 2);
    }
    EXPECT_EQ(GetMenuItemCount(handle), -1);  // the wrapper destroyed it
}

}  // namespace
