// The settings button in the game window's caption bar and the window
// procedure that serves it. The button is no child window: it is painted into
// the non-client area right after the system has painted the frame, and the
// procedure turns non-client mouse messages over it into a hover look and a
// click message for the window. One set of module state serves one window.
#pragma once

#include <cstdint>

#include "platform/gdip.h"
#include "runtime/afx/afxwin.h"

// Index of the settings button in the button table.
constexpr UINT CAPBTN_SETTINGS = 1;

// The click message, sent to the served window with wParam = the index of the
// clicked button and lParam = 0. Every module that includes this header
// registers the name for itself while the program starts; the same name gives
// the same id in all of them.
static const UINT WMU_HITCAPBUTTON =
    ::RegisterWindowMessageW(L"WMU_HITCAPBUTTON--{46CB2AA1-EB38-48ab-A4EC-D7C1D5D15648}");

// Drawing resources and state of one caption button. It derives from CWnd
// for the framework's sake but is never created as a window.
class CCaptionButton : public CWnd {
public:
    CCaptionButton();
    ~CCaptionButton() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;

    CGdipStringFormat m_format;  // centred both ways
    CGdipFont* m_pFont;          // owned
    CGdipSolidBrush m_brush;     // opaque black text
    RECT m_rcButton;             // window coordinates, computed at every paint
    UINT m_nIndex;               // the index it was last painted under, sent with a click
    BOOL m_bHover;
    TRACKMOUSEEVENT m_tme;       // leave tracking, submitted after non-client moves and leaves
};

using CCaptionButtonMap = CMap<UINT, UINT&, CCaptionButton*, CCaptionButton*&>;

// The window served, the procedure that CaptionWndProc replaced on it, the
// last activation state handed to the default procedure (1 active, 0
// inactive, -1 not yet known, which counts as active), the button table
// (index 1..n -> button) and the text drawn on every button.
extern HWND g_hCaptionWnd;
extern WNDPROC g_pfnPrevWndProc;
extern std::int32_t g_nNcActive;
extern CCaptionButtonMap g_captionButtons;
extern CString g_strCaptionButtonText;

// Stores the button in the table under index 1, replacing any button there.
void RegisterCaptionButton(CCaptionButton* pButton);

// The served window's procedure; see caption_button.cpp for what it handles.
LRESULT CaptionWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Computes the button's rectangle from the system metrics and the window's
// style, before the final adjustment that DrawCaptionButton makes.
void CalcButtonRect(CCaptionButton* pButton);

// Paints one button into the window's frame under the given index.
void DrawCaptionButton(UINT nIndex, CCaptionButton* pButton);

// The hover and click logic for a non-client mouse message at a screen
// point. TRUE when the button took the message.
BOOL HitTestCaptionButton(POINT ptScreen, BOOL bHoverOnly, CCaptionButton* pButton);

// Hands the activation state to the default procedure once per change.
LRESULT HandleNcActivate(BOOL bActive);

// Changes the caption text without painting the caption over the buttons.
void SetCaptionText(LPCWSTR pszText);
