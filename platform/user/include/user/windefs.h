// Window styles, messages and notification codes of the window layer, with their usual values.
#pragma once

#include <cstdint>

// Window styles.
constexpr uint32_t WS_OVERLAPPED = 0x00000000;
// The top bit of the 32-bit style. Styles have to stay in uint32_t, because in a signed int this
// bit would make the value negative.
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_MINIMIZE = 0x20000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr uint32_t WS_MAXIMIZE = 0x01000000;
// Two bits, WS_BORDER | WS_DLGFRAME. A window has a caption only when (style & WS_CAPTION) ==
// WS_CAPTION; a plain non-zero test also succeeds for a window that has just a border.
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_DLGFRAME = 0x00400000;
constexpr uint32_t WS_VSCROLL = 0x00200000;
constexpr uint32_t WS_HSCROLL = 0x00100000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
// WS_GROUP and WS_TABSTOP have the same values as WS_MINIMIZEBOX and WS_MAXIMIZEBOX below. On a
// control they steer keyboard movement, on a top-level window they ask for caption buttons, so
// check which kind of window a style belongs to before testing these bits.
constexpr uint32_t WS_GROUP = 0x00020000;
constexpr uint32_t WS_TABSTOP = 0x00010000;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
// Comes to 0x00CF0000. WS_OVERLAPPED is zero and adds no bit, so it cannot be tested for with &.
constexpr uint32_t WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// Holds WS_BORDER but not the whole of WS_CAPTION, so a popup that is to show a title bar must add
// WS_CAPTION itself.
constexpr uint32_t WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;

// Dialog styles.
constexpr uint32_t DS_ABSALIGN = 0x0001;
// The low 16 bits of a style mean something different for each window kind. 0x0080, for example,
// is DS_MODALFRAME, SS_NOPREFIX, ES_AUTOHSCROLL, LBS_USETABSTOPS or CBS_OEMCONVERT, depending on
// the class.
constexpr uint32_t DS_SYSMODAL = 0x0002;
constexpr uint32_t DS_LOCALEDIT = 0x0020;
constexpr uint32_t DS_SETFONT = 0x0040;
constexpr uint32_t DS_MODALFRAME = 0x0080;
constexpr uint32_t DS_NOIDLEMSG = 0x0100;

// Button styles.
constexpr uint32_t BS_PUSHBUTTON = 0x0000;
// The button kinds up to BS_OWNERDRAW are numbers, not flags: BS_AUTOCHECKBOX (3) contains the
// bits of both BS_DEFPUSHBUTTON (1) and BS_CHECKBOX (2). Mask first, then compare for equality.
constexpr uint32_t BS_DEFPUSHBUTTON = 0x0001;
constexpr uint32_t BS_CHECKBOX = 0x0002;
constexpr uint32_t BS_AUTOCHECKBOX = 0x0003;
constexpr uint32_t BS_RADIOBUTTON = 0x0004;
constexpr uint32_t BS_3STATE = 0x0005;
constexpr uint32_t BS_AUTO3STATE = 0x0006;
constexpr uint32_t BS_GROUPBOX = 0x0007;
constexpr uint32_t BS_USERBUTTON = 0x0008;
constexpr uint32_t BS_AUTORADIOBUTTON = 0x0009;
constexpr uint32_t BS_OWNERDRAW = 0x000B;
// Cuts the kind out of a button's style: 0x0023 & BS_TYPEMASK gives 3, an automatic check box, and
// the remaining 0x0020 is BS_LEFTTEXT.
constexpr uint32_t BS_TYPEMASK = 0x000F;
constexpr uint32_t BS_LEFTTEXT = 0x0020;

// Static styles.
constexpr uint32_t SS_LEFT = 0x0000;
constexpr uint32_t SS_CENTER = 0x0001;
constexpr uint32_t SS_RIGHT = 0x0002;
constexpr uint32_t SS_ICON = 0x0003;
constexpr uint32_t SS_BLACKRECT = 0x0004;
constexpr uint32_t SS_GRAYRECT = 0x0005;
constexpr uint32_t SS_WHITERECT = 0x0006;
constexpr uint32_t SS_BLACKFRAME = 0x0007;
constexpr uint32_t SS_GRAYFRAME = 0x0008;
constexpr uint32_t SS_WHITEFRAME = 0x0009;
constexpr uint32_t SS_SIMPLE = 0x000B;
constexpr uint32_t SS_LEFTNOWORDWRAP = 0x000C;
// Static kinds are numbers as well, so SS_ICON (3) must not be read as SS_CENTER | SS_RIGHT. A
// style of 0x0081 masks to 1, centred text, with SS_NOPREFIX left over outside the mask.
constexpr uint32_t SS_TYPEMASK = 0x001F;
constexpr uint32_t SS_NOPREFIX = 0x0080;

// Edit styles.
constexpr uint32_t ES_LEFT = 0x0000;
// ES_LEFT is zero, so left alignment is what remains when neither ES_CENTER nor ES_RIGHT is set.
constexpr uint32_t ES_CENTER = 0x0001;
constexpr uint32_t ES_RIGHT = 0x0002;
constexpr uint32_t ES_MULTILINE = 0x0004;
constexpr uint32_t ES_UPPERCASE = 0x0008;
constexpr uint32_t ES_LOWERCASE = 0x0010;
constexpr uint32_t ES_PASSWORD = 0x0020;
constexpr uint32_t ES_AUTOVSCROLL = 0x0040;
constexpr uint32_t ES_AUTOHSCROLL = 0x0080;
constexpr uint32_t ES_NOHIDESEL = 0x0100;
constexpr uint32_t ES_OEMCONVERT = 0x0400;
constexpr uint32_t ES_READONLY = 0x0800;
constexpr uint32_t ES_WANTRETURN = 0x1000;

// List box styles.
constexpr uint32_t LBS_NOTIFY = 0x0001;
constexpr uint32_t LBS_SORT = 0x0002;
constexpr uint32_t LBS_NOREDRAW = 0x0004;
constexpr uint32_t LBS_MULTIPLESEL = 0x0008;
constexpr uint32_t LBS_OWNERDRAWFIXED = 0x0010;
constexpr uint32_t LBS_HASSTRINGS = 0x0040;
constexpr uint32_t LBS_USETABSTOPS = 0x0080;
constexpr uint32_t LBS_NOINTEGRALHEIGHT = 0x0100;
constexpr uint32_t LBS_MULTICOLUMN = 0x0200;
constexpr uint32_t LBS_WANTKEYBOARDINPUT = 0x0400;
constexpr uint32_t LBS_EXTENDEDSEL = 0x0800;
constexpr uint32_t LBS_DISABLENOSCROLL = 0x1000;
// Equals 0x00A00003. It mixes list box bits with general window bits, and the list box reads all
// four of them when it is built or filled.
constexpr uint32_t LBS_STANDARD = LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER;

// Combo box styles.
constexpr uint32_t CBS_SIMPLE = 0x0001;
constexpr uint32_t CBS_DROPDOWN = 0x0002;
// Has the bits of CBS_SIMPLE and CBS_DROPDOWN together. Compare the two low bits as one number
// (style & 3), or a drop-down list is taken for one of the other kinds.
constexpr uint32_t CBS_DROPDOWNLIST = 0x0003;
constexpr uint32_t CBS_OWNERDRAWFIXED = 0x0010;
constexpr uint32_t CBS_AUTOHSCROLL = 0x0040;
constexpr uint32_t CBS_OEMCONVERT = 0x0080;
constexpr uint32_t CBS_SORT = 0x0100;
constexpr uint32_t CBS_HASSTRINGS = 0x0200;
constexpr uint32_t CBS_NOINTEGRALHEIGHT = 0x0400;

// Messages.
constexpr unsigned WM_NULL = 0x0000;
constexpr unsigned WM_DESTROY = 0x0002;
constexpr unsigned WM_ACTIVATE = 0x0006;
constexpr unsigned WM_SETTEXT = 0x000C;
constexpr unsigned WM_GETTEXT = 0x000D;
constexpr unsigned WM_GETTEXTLENGTH = 0x000E;
constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_QUIT = 0x0012;
constexpr unsigned WM_SETCURSOR = 0x0020;
// F1 in a dialog: the dialog is asked for its help (no default handling).
constexpr unsigned WM_HELP = 0x0053;
constexpr unsigned WM_NCHITTEST = 0x0084;
constexpr unsigned WM_KEYDOWN = 0x0100;
constexpr unsigned WM_KEYUP = 0x0101;
constexpr unsigned WM_CHAR = 0x0102;
// The WM_SYSKEY messages replace WM_KEYDOWN and WM_KEYUP for keys pressed while Alt is held, so a
// handler for such keys has to look at both pairs.
constexpr unsigned WM_SYSKEYDOWN = 0x0104;
constexpr unsigned WM_SYSKEYUP = 0x0105;
// wParam carries the control or command number in its low word and the notification code in its
// high word: 0x00020064 is LBN_DBLCLK from control 100.
constexpr unsigned WM_COMMAND = 0x0111;
constexpr unsigned WM_SYSCOMMAND = 0x0112;
constexpr unsigned WM_MOUSEMOVE = 0x0200;
// Messages private to a program or window class start here; lower numbers belong to the system's
// set.
constexpr unsigned WM_USER = 0x0400;

// WM_ACTIVATE states (wParam); the high word of lParam is non-zero for a minimised window.
constexpr unsigned WA_INACTIVE = 0;
constexpr unsigned WA_ACTIVE = 1;
constexpr unsigned WA_CLICKACTIVE = 2;

// Hit-test codes of WM_NCHITTEST.
constexpr int HTNOWHERE = 0;
constexpr int HTCLIENT = 1;
constexpr int HTCAPTION = 2;

// PeekMessage removal flags.
constexpr unsigned PM_NOREMOVE = 0x0000;
constexpr unsigned PM_REMOVE = 0x0001;

constexpr unsigned EM_SETSEL = 0x00B1;
constexpr unsigned EM_LIMITTEXT = 0x00C5;
constexpr unsigned BM_GETCHECK = 0x00F0;
constexpr unsigned BM_SETCHECK = 0x00F1;
constexpr unsigned BM_CLICK = 0x00F5;
constexpr unsigned CB_ADDSTRING = 0x0143;
constexpr unsigned CB_DELETESTRING = 0x0144;
constexpr unsigned CB_GETCOUNT = 0x0146;
constexpr unsigned CB_GETCURSEL = 0x0147;
constexpr unsigned CB_GETLBTEXT = 0x0148;
constexpr unsigned CB_GETLBTEXTLEN = 0x0149;
constexpr unsigned CB_INSERTSTRING = 0x014A;
constexpr unsigned CB_RESETCONTENT = 0x014B;
constexpr unsigned CB_SETCURSEL = 0x014E;
constexpr unsigned LB_ADDSTRING = 0x0180;
constexpr unsigned LB_INSERTSTRING = 0x0181;
constexpr unsigned LB_DELETESTRING = 0x0182;
constexpr unsigned LB_RESETCONTENT = 0x0184;
constexpr unsigned LB_SETCURSEL = 0x0186;
constexpr unsigned LB_GETCURSEL = 0x0188;
constexpr unsigned LB_GETTEXT = 0x0189;
constexpr unsigned LB_GETTEXTLEN = 0x018A;
constexpr unsigned LB_GETCOUNT = 0x018B;
// Negative, while the message numbers are unsigned: keep a result in a signed type before
// comparing it with LB_ERR or CB_ERR.
constexpr int LB_ERR = -1;
constexpr int CB_ERR = -1;

// Check states of BM_GETCHECK and BM_SETCHECK.
constexpr unsigned BST_UNCHECKED = 0;
constexpr unsigned BST_CHECKED = 1;

// Notification codes (the high word of a WM_COMMAND's wParam).
constexpr unsigned BN_CLICKED = 0;
// Equal to CBN_SELCHANGE, so the code alone does not tell which kind of control sent it; the
// control number in the low word has to settle that.
constexpr unsigned LBN_SELCHANGE = 1;
constexpr unsigned LBN_DBLCLK = 2;
constexpr unsigned CBN_SELCHANGE = 1;

// System menu commands.
constexpr unsigned SC_SIZE = 0xF000;
// The SC_ values leave their low four bits zero. Windows uses those bits of a WM_SYSCOMMAND's
// wParam itself, so mask with 0xFFF0 before comparing: 0xF012 becomes 0xF010.
constexpr unsigned SC_MINIMIZE = 0xF020;
constexpr unsigned SC_MAXIMIZE = 0xF030;
constexpr unsigned SC_CLOSE = 0xF060;
constexpr unsigned SC_RESTORE = 0xF120;

// Show-window commands.
constexpr int SW_HIDE_WINDOW = 0;
// ShowWindow in the window lookup acts on the same numbers: 0 hides the window, 1 restores, raises
// and activates it.
constexpr int SW_SHOWNORMAL_WINDOW = 1;

// Accelerator flags and the virtual keys the programs use.
constexpr unsigned FVIRTKEY = 0x01;
// Modifiers are added to FVIRTKEY: Ctrl+F1 is Key 0x70 with Flags 0x09. Without FVIRTKEY the same
// Key 0x70 would be the character 'p'.
constexpr unsigned FSHIFT = 0x04;
constexpr unsigned FCONTROL = 0x08;
constexpr unsigned FALT = 0x10;
constexpr unsigned VK_BACK = 0x08;
constexpr unsigned VK_TAB = 0x09;
constexpr unsigned VK_RETURN = 0x0D;
constexpr unsigned VK_SHIFT = 0x10;
constexpr unsigned VK_CONTROL = 0x11;
// The Alt key.
constexpr unsigned VK_MENU = 0x12;
constexpr unsigned VK_ESCAPE = 0x1B;
constexpr unsigned VK_SPACE = 0x20;
// Page Up; VK_NEXT is Page Down.
constexpr unsigned VK_PRIOR = 0x21;
constexpr unsigned VK_NEXT = 0x22;
constexpr unsigned VK_END = 0x23;
constexpr unsigned VK_HOME = 0x24;
constexpr unsigned VK_LEFT = 0x25;
constexpr unsigned VK_UP = 0x26;
constexpr unsigned VK_RIGHT = 0x27;
constexpr unsigned VK_DOWN = 0x28;
constexpr unsigned VK_INSERT = 0x2D;
// Key codes are not characters: 0x2E is Delete in a WM_KEYDOWN but '.' in a WM_CHAR.
constexpr unsigned VK_DELETE = 0x2E;
// The key Fn has the code 0x6F + n, so F5 is 0x74.
constexpr unsigned VK_F1 = 0x70;  // VK_F2 to VK_F12 follow one by one
constexpr unsigned VK_F12 = 0x7B;
