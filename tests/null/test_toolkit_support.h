// What the toolkit tests share: solid-colour images, a small translucent
// dialog with every kind of widget on a template of its own, and its
// colour-keyed companion.
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <vector>

#include "null_fixture.h"
#include "runtime/afx/afxwin.h"
#include "toolkit/standard_dialog.h"
#include "toolkit/translucent_button.h"
#include "toolkit/translucent_dialog.h"
#include "toolkit/translucent_static.h"

namespace tktest {

// Control ids of the test templates.
constexpr int IDC_T_PUSH = 201;
constexpr int IDC_T_CHECK = 202;
constexpr int IDC_T_CHECK_LEFTTEXT = 203;
constexpr int IDC_T_RADIO = 204;
constexpr int IDC_T_RADIO_PLAIN = 205;
constexpr int IDC_T_HIDDEN = 206;
constexpr int IDC_T_DISABLED = 207;
constexpr int IDC_T_LABEL = 208;
constexpr int IDC_T_LABEL_HIDDEN = 209;
constexpr int IDC_T_PAGE = 210;

constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
inline const DialogItemTemplate kWidgetItems[] = {
    {IDC_T_PUSH, L"Button", L"", kButton | BS_PUSHBUTTON, 0, 4, 4, 40, 14},
    {IDC_T_CHECK, L"Button", L"", kButton | BS_AUTOCHECKBOX, 0, 4, 20, 40, 14},
    {IDC_T_CHECK_LEFTTEXT, L"Button", L"", kButton | BS_CHECKBOX | BS_LEFTTEXT, 0, 4, 36, 40, 14},
    {IDC_T_RADIO, L"Button", L"", kButton | BS_AUTORADIOBUTTON | WS_GROUP, 0, 50, 4, 40, 14},
    {IDC_T_RADIO_PLAIN, L"Button", L"", kButton | BS_RADIOBUTTON | WS_GROUP, 0, 50, 20, 40, 14},
    {IDC_T_HIDDEN, L"Button", L"", WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, 50, 36, 40, 14},
    {IDC_T_DISABLED, L"Button", L"", kButton | WS_DISABLED | BS_PUSHBUTTON, 0, 96, 4, 40, 14},
    {IDC_T_LABEL, L"Static", L"", WS_CHILD | WS_VISIBLE, 0, 96, 20, 40, 14},
    {IDC_T_LABEL_HIDDEN, L"Static", L"", WS_CHILD, 0, 96, 36, 40, 14},
};
// A popup with a caption (no dialog frame), so that after the caption is gone
// the client area is the whole window.
inline const DialogTemplate kWidgetDialog = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 150, 60, L"Widgets", L"MS Shell Dlg", 8,
    kWidgetItems, static_cast<int>(std::size(kWidgetItems))};

// The companion: a hidden popup with one visible child standing for the page
// (a static that takes the mouse).
inline const DialogItemTemplate kCompanionItems[] = {
    {IDC_T_PAGE, L"Static", L"page", WS_CHILD | WS_VISIBLE | WS_GROUP | SS_NOTIFY, 0, 60, 40, 40, 16},
};
inline const DialogTemplate kCompanionDialog = {
    WS_POPUP | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 120, 80, nullptr, L"MS Shell Dlg", 8,
    kCompanionItems, static_cast<int>(std::size(kCompanionItems))};

constexpr COLORREF kKeyGreen = RGB(0, 255, 0);

// A width x height image of one colour (straight ARGB).
CGdipImage* SolidImage(int width, int height, std::uint32_t argb);
// An image whose pixels come from a function of (x, y) (straight ARGB).
CGdipImage* PaintedImage(int width, int height, const std::function<std::uint32_t(int, int)>& pixel);

// Colours of the five slots of a full test table, indexed by TWS_.
inline constexpr std::uint32_t kSlotColours[5] = {0xFF2040C0u, 0xFF606060u, 0xFF20C040u, 0xFFC02020u,
                                                  0xFFC0C020u};
// A table of five images of the slot colours; without the disabled and
// selected images when `full` is false (the shape BuildButtonStateTable makes).
CStateImageTable SlotTable(int width, int height, bool full = true);

// The companion of the test dialog: the colour-keyed dialog on a test template.
class CTestCompanion : public CStandardDialog {
public:
    explicit CTestCompanion(CWnd* pParent) : CStandardDialog(0, pParent) { m_colorKey = kKeyGreen; }
    BOOL Create(UINT, CWnd* pParent) override { return CreateIndirect(&kCompanionDialog, pParent); }
};

// A translucent dialog with every kind of widget attached to its template's
// controls. The test decides what OnInitChildrenWnds does and whether there
// is a companion; the dialog counts notifications and WM_CLOSE.
class CTestTranslucentDlg : public CTranslucentDialog {
public:
    explicit CTestTranslucentDlg(CGdipImage* pBackground, const DialogTemplate* pTemplate = &kWidgetDialog)
        : CTranslucentDialog(0, pBackground), m_pTemplate(pTemplate)
    {
    }
    // The window goes while the widgets it lists still exist.
    ~CTestTranslucentDlg() override
    {
        if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
            DestroyWindow();
    }

    BOOL CreateFromTemplate() { return CreateIndirect(m_pTemplate, nullptr); }
    CTestCompanion* Companion() const { return static_cast<CTestCompanion*>(m_pStandardDlg); }

    CDialog* CreateStandardDialog() override { return m_bWithCompanion ? new CTestCompanion(this) : nullptr; }
    void OnInitChildrenWnds() override
    {
        m_bCompanionHiddenAtInit = m_pStandardDlg != nullptr && ::IsWindow(m_pStandardDlg->m_hWnd) &&
                                   !::IsWindowVisible(m_pStandardDlg->m_hWnd);
        if (m_initChildren)
            m_initChildren(*this);
    }
    void OnRenderEvent(CTranslucentWnd* pSender) override
    {
        m_senders.push_back(pSender);
        CTranslucentDialog::OnRenderEvent(pSender);
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (HIWORD(wParam) == BN_CLICKED && m_onClicked)
            m_onClicked(LOWORD(wParam));
        return CTranslucentDialog::OnCommand(wParam, lParam);
    }
    void DoDataExchange(CDataExchange* pDX) override
    {
        CTranslucentDialog::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_T_PUSH, m_push);
        DDX_Control(pDX, IDC_T_CHECK, m_check);
        DDX_Control(pDX, IDC_T_CHECK_LEFTTEXT, m_checkLeftText);
        DDX_Control(pDX, IDC_T_RADIO, m_radio);
        DDX_Control(pDX, IDC_T_RADIO_PLAIN, m_radioPlain);
        DDX_Control(pDX, IDC_T_HIDDEN, m_hidden);
        DDX_Control(pDX, IDC_T_DISABLED, m_disabled);
        DDX_Control(pDX, IDC_T_LABEL, m_label);
        DDX_Control(pDX, IDC_T_LABEL_HIDDEN, m_labelHidden);
    }

    // Gives a widget to the dialog the way a derived dialog does: listener,
    // position (client coordinates) and a place at the end of the list.
    void Adopt(CTranslucentWnd& widget, int x, int y)
    {
        widget.m_pListener = this;
        widget.SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_widgets.push_back(&widget);
    }

    CTranslucentButton m_push, m_check, m_checkLeftText, m_radio, m_radioPlain, m_hidden, m_disabled;
    CTranslucentStatic m_label, m_labelHidden;

    std::function<void(CTestTranslucentDlg&)> m_initChildren;
    std::function<void(int)> m_onClicked;  // a control's BN_CLICKED, with its id
    bool m_bWithCompanion = true;
    bool m_bCompanionHiddenAtInit = false;
    std::vector<CTranslucentWnd*> m_senders;
    int m_nCloses = 0;
    bool m_bDestroyOnClose = false;

protected:
    afx_msg void OnClose()
    {
        ++m_nCloses;
        if (m_bDestroyOnClose)
            DestroyWindow();
    }
    DECLARE_MESSAGE_MAP()

private:
    const DialogTemplate* m_pTemplate;
};

// Gives a label a picture of its own, as an owner does: into the normal slot
// and on show (the label releases it).
inline void ShowLabelPicture(CTranslucentStatic& label, CGdipImage* pPicture)
{
    delete label.m_images[TWS_NORMAL];
    label.m_images[TWS_NORMAL] = pPicture;
    label.m_pCurImage = pPicture;
}

// Reading the null driver's faces and screen.
inline std::uint32_t FacePixel(rt::null::NullDriver& driver, HWND hwnd, int x, int y)
{
    const rt::null::NullWindow* native = driver.Native(hwnd);
    return native ? native->face.At(x, y) : 0u;
}
inline int Presents(rt::null::NullDriver& driver, HWND hwnd)
{
    const rt::null::NullWindow* native = driver.Native(hwnd);
    return native ? native->presents : 0;
}
inline RECT WindowRect(HWND hwnd)
{
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    return r;
}
inline RECT ClientRectOnScreen(HWND hwnd)
{
    RECT r{};
    ::GetClientRect(hwnd, &r);
    POINT origin{0, 0};
    ::ClientToScreen(hwnd, &origin);
    ::OffsetRect(&r, origin.x, origin.y);
    return r;
}
inline POINT CentreOf(HWND hwnd)
{
    const RECT r = WindowRect(hwnd);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace tktest
