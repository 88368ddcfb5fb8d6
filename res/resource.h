// Resource ids of the program: dialog templates, the icon, the PNG artwork
// and the controls of the templates.
#pragma once

// Dialog templates (res/dialogs.cpp).
#define IDD_LAUNCHER 102
#define IDD_COMPANION 147
#define IDD_GAME 148

// The program's icon (res/png/128.png).
#define IDR_MAINFRAME 128

// PNG artwork (res/png/<id>.png).
#define IDB_BTN_PAY 130
#define IDB_BTN_CLOSE 132
#define IDB_BTN_HOME 133
#define IDB_BTN_SERVICE 134
#define IDB_BTN_MINIMIZE 135
#define IDB_BTN_FORUM 136
#define IDB_OVERLAY_DEFAULT 143
#define IDB_OVERLAY_LUMO 149
#define IDB_LAUNCHER_BACKGROUND 150
#define IDB_ANIM_FRAME1 151
#define IDB_ANIM_FRAME2 152
#define IDB_ANIM_FRAME3 153
#define IDB_ANIM_FRAME4 154

// Controls of the launcher template.
#define IDC_BTN_HOME 1000
#define IDC_BTN_PAY 1001
#define IDC_BTN_FORUM 1002
#define IDC_BTN_SERVICE 1003
#define IDC_BTN_CLOSE 1004
#define IDC_BTN_MINIMIZE 1005
#define IDC_ANIMATION 1011

// The placeholder of the login page view in the companion template.
#define IDC_LOGIN_PAGE 1009
