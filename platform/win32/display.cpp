// Win32 GDI display: the VGA framebuffer in a window. At a whole scale it is
// drawn with StretchDIBits straight from the 8-bit framebuffer (its rows are
// already a DIB's: 640 bytes, DWORD-aligned) through a 16-colour table, so
// there is no copy and no conversion of our own; only the pixels that changed
// are sent.
//
// Scaling follows the SDL window's fit rule (picture::place): whole multiples
// while they fill the window well, a sharp fit below.
//
// What it does of a backend's job (platform/README.md, "Adding a backend"):
//   frame loop     display/frame_loop.cpp, 30 wakes a second; the clock is
//                  QueryPerformanceCounter
//   presenting     the changed rows with StretchDIBits at a whole scale; fitted,
//                  picture::Scaler into a DIB section, the changed part copied
//   keys           win32/keys.cpp from the key and character messages; Alt with
//                  keypad digits left to the keyboard layer; focus lost releases
//   paste          the keys kbd::is_paste names, from the clipboard's Unicode text
//   full screen    Alt+Enter: borderless over the monitor, and back
//   opening size   picture::opening of the monitor's work area less the frame
//   icons          the exe's group, 16, 32, 48 and 256 pixels; no pointer in
//                  full screen
//   HiDPI          per-monitor DPI aware (the manifest): every size in real
//                  pixels; a new DPI's rectangle taken as Windows proposes it
//   no display     none to lose: display_open false only if no window is made
//   failure text   over the picture in the console font (display/console_notice.h),
//                  as is the saved file's line; the host's message box only
//                  while there is no window (host/system_win32.cpp)
//   closing screen the caption asks for the key that saves (host/ending.h)
//   window closed  ending::window_closed; the session's end, Why::ended
//   screen readers MSAA (win32/accessible.cpp): the questions, answers,
//                  closing lines and notices as accessible objects
#include "display/alt_enter.h"
#include "display/console_notice.h"
#include "display/damage.h"
#include "display/display.h"
#include "display/frame_loop.h"
#include "host/console.h"
#include "host/ending.h"
#include "host/system.h"
#include "machine/keyboard.h"
#include "machine/vga.h"
#include "display/picture.h"
#include "reader/reader.h"
#include "win32/accessible.h"
#include "win32/keys.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr wchar_t CLASS[] = L"VelkApplicationGenerator";

// GDI has no GPU path to choose; a wake costs a message-queue check and a
// blit, so the banner wakes with every second 60 Hz frame, as the SDL window
// does without a GPU.
constexpr int WAKE_HZ = 30;

HWND window = nullptr;
HDC dc = nullptr;
bool repaint_all = true;
// Wine can swap the window's surface once the X server has placed a
// switched window, after the switch's own size and paint messages and
// without another: for a while after each switch every frame sends the
// whole picture, so no part of it is left on a surface nobody shows. On a
// busy machine the swap can come seconds late, so after that the whole
// picture still goes once a second for a while.
constexpr int64_t SETTLE_US = 1500000, LATE_SWAP_US = 15000000, LATE_REPAINT_US = 1000000;
int64_t settle_until_us = 0, switched_us = 0, late_repaint_us = 0;
AltEnter alt_enter; // by virtual key

struct {
    BITMAPINFOHEADER h;
    RGBQUAD colours[256];
} dib;

// The client area and where the picture sits in it.
int client_w, client_h;
picture::Place place;
// A fitted picture (no whole scale) is the SDL window's sharp bilinear one,
// drawn by picture::Scaler into a 32-bit DIB section of the client's size
// and copied out a changed rectangle at a time; GDI's own stretching
// differs between Windows versions and wine.
picture::Scaler scaler;
HDC fitted_dc = nullptr;
HBITMAP fitted_bitmap = nullptr;
picture::Target fitted = {nullptr, 0, 0, 0};

// Full screen: borderless over the monitor, and what to go back to.
bool fullscreen = false;
LONG_PTR windowed_style;
WINDOWPLACEMENT windowed_place;

using frame_loop::now_us;

// --- presenting -------------------------------------------------------------

void set_palette()
{
    dib.h.biSize = sizeof dib.h;
    dib.h.biWidth = vga::W;
    dib.h.biPlanes = 1;
    dib.h.biBitCount = 8;
    dib.h.biCompression = BI_RGB;
    dib.h.biClrUsed = 16;
    for (int i = 0; i < 16; i++)
        dib.colours[i] = {vga::palette[i][2], vga::palette[i][1], vga::palette[i][0], 0};
}

// Framebuffer rows y0..y1-1 as a top-down DIB of exactly those rows: the
// source rectangle then never needs a y of its own, which Windows reads
// differently for top-down DIBs.
void blit_rows(int y0, int y1, int sx0, int sx1, int dx, int dy, int dw, int dh)
{
    dib.h.biHeight = -(y1 - y0);
    StretchDIBits(dc, dx, dy, dw, dh, sx0, 0, sx1 - sx0, y1 - y0, vga::fb + (size_t)y0 * vga::W,
                  (BITMAPINFO *)&dib, DIB_RGB_COLORS, SRCCOPY);
}

void clear_bars()
{
    HBRUSH black = (HBRUSH)GetStockObject(BLACK_BRUSH);
    RECT r;
    // Everything around the picture, as four bands.
    r = {0, 0, client_w, place.y};
    FillRect(dc, &r, black);
    r = {0, place.y + place.h, client_w, client_h};
    FillRect(dc, &r, black);
    r = {0, place.y, place.x, place.y + place.h};
    FillRect(dc, &r, black);
    r = {place.x + place.w, place.y, client_w, place.y + place.h};
    FillRect(dc, &r, black);
}

void present_integer(bool all)
{
    int s = place.scale;
    SetStretchBltMode(dc, COLORONCOLOR);
    damage::changed_runs(all, [&](int x0, int y0, int x1, int y1) {
        blit_rows(y0, y1, x0, x1, place.x + x0 * s, place.y + y0 * s, (x1 - x0) * s,
                  (y1 - y0) * s);
    });
}

// (Re)makes the fitted picture's bitmap for the client's size.
bool fitted_layout()
{
    if (fitted.w != client_w || fitted.h != client_h) {
        if (fitted_bitmap)
            DeleteObject(fitted_bitmap);
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = client_w;
        bi.bmiHeader.biHeight = -client_h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void *bits = nullptr;
        fitted_bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!fitted_bitmap) {
            fitted = {nullptr, 0, 0, 0};
            return false;
        }
        if (!fitted_dc)
            fitted_dc = CreateCompatibleDC(dc);
        SelectObject(fitted_dc, fitted_bitmap);
        fitted = {(uint8_t *)bits, client_w * 4, client_w, client_h};
    }
    picture::Format f;
    picture::Format::from_masks(4, 0xFF0000, 0x00FF00, 0x0000FF, &f);
    scaler.layout(client_w, client_h, f);
    return true;
}

void present_fitted(bool all)
{
    if (!fitted.pixels)
        return;
    auto send = [](const picture::Rect &r) {
        if (!r.empty())
            BitBlt(dc, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0, fitted_dc, r.x0, r.y0, SRCCOPY);
    };
    if (all) {
        damage::take_all();
        send(scaler.draw_all(fitted));
        return;
    }
    damage::changed_runs(false, [&](int x0, int y0, int x1, int y1) { send(scaler.draw(fitted, x0, y0, x1, y1)); });
}

void present()
{
    int64_t now = now_us();
    if (settle_until_us && now < settle_until_us)
        repaint_all = true;
    else if (switched_us && now < switched_us + LATE_SWAP_US && now >= late_repaint_us) {
        repaint_all = true;
        late_repaint_us = now + LATE_REPAINT_US;
    }
    if (!vga::any_dirty && !repaint_all)
        return;
    bool all = repaint_all;
    repaint_all = false;
    if (all) {
        RECT r;
        GetClientRect(window, &r);
        client_w = r.right;
        client_h = r.bottom;
        place = picture::place(client_w, client_h);
        if (place.scale)
            clear_bars();
        else
            fitted_layout();
    }
    // The bitmap's pixels are ours to write once GDI is done with them.
    GdiFlush();
    if (place.scale)
        present_integer(all);
    else
        present_fitted(all);
    GdiFlush();
}

// --- the window ----------------------------------------------------------------

RECT monitor_rect(bool work)
{
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    HMONITOR m = MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY);
    if (!GetMonitorInfoW(m, &mi))
        return {0, 0, vga::W, vga::H};
    return work ? mi.rcWork : mi.rcMonitor;
}

// The window rectangle that has a client area of w x h, at the window's DPI
// where this Windows can say (1607 and later).
RECT frame_for(int w, int h)
{
    RECT r = {0, 0, w, h};
    DWORD style = (DWORD)GetWindowLongPtrW(window, GWL_STYLE), ex = (DWORD)GetWindowLongPtrW(window, GWL_EXSTYLE);
    using ForDpi = BOOL(WINAPI *)(LPRECT, DWORD, BOOL, DWORD, UINT);
    using DpiOf = UINT(WINAPI *)(HWND);
    HMODULE user = GetModuleHandleW(L"user32.dll");
    auto for_dpi = (ForDpi)(void *)GetProcAddress(user, "AdjustWindowRectExForDpi");
    auto dpi_of = (DpiOf)(void *)GetProcAddress(user, "GetDpiForWindow");
    if (for_dpi && dpi_of)
        for_dpi(&r, style, FALSE, ex, dpi_of(window));
    else
        AdjustWindowRectEx(&r, style, FALSE, ex);
    return r;
}

// Opens at the largest whole scale whose window fits the monitor's work
// area, centred there; on a screen too small even for 1x, fitted to it.
void size_window()
{
    RECT work = monitor_rect(true);
    int ww = work.right - work.left, wh = work.bottom - work.top;
    RECT f1 = frame_for(vga::W, vga::H);
    int extra_w = (f1.right - f1.left) - vga::W, extra_h = (f1.bottom - f1.top) - vga::H;
    picture::Size client = picture::opening(ww - extra_w, wh - extra_h);
    int fw = client.w + extra_w, fh = client.h + extra_h;
    SetWindowPos(window, nullptr, work.left + (ww - fw) / 2, work.top + std::max(0, (wh - fh) / 2), fw, fh,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void toggle_fullscreen()
{
    repaint_all = true;
    switched_us = now_us();
    settle_until_us = switched_us + SETTLE_US;
    late_repaint_us = settle_until_us;
    if (fullscreen) {
        fullscreen = false;
        ending::full_screen(false);
        SetWindowLongPtrW(window, GWL_STYLE, windowed_style);
        SetWindowPlacement(window, &windowed_place);
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        return;
    }
    windowed_style = GetWindowLongPtrW(window, GWL_STYLE);
    windowed_place.length = sizeof windowed_place;
    if (!GetWindowPlacement(window, &windowed_place))
        return;
    RECT m = monitor_rect(false);
    fullscreen = true;
    ending::full_screen(true);
    SetWindowLongPtrW(window, GWL_STYLE, (windowed_style & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
    SetWindowPos(window, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    SetCursor(nullptr);
}

win_keys::State key_state()
{
    auto down = [](int vk) { return (GetKeyState(vk) & 0x8000) != 0; };
    return {down(VK_SHIFT), down(VK_LCONTROL), down(VK_RCONTROL), down(VK_LMENU), down(VK_RMENU),
            (GetKeyState(VK_NUMLOCK) & 1) != 0, down(VK_LWIN) || down(VK_RWIN)};
}

// The clipboard's text as UTF-8; empty if it holds none.
std::string clipboard_text()
{
    std::string text;
    if (!OpenClipboard(window))
        return text;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (const wchar_t *w = (const wchar_t *)GlobalLock(h)) {
            int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
            if (n > 1) {
                text.resize(n);
                WideCharToMultiByte(CP_UTF8, 0, w, -1, text.data(), n, nullptr, nullptr);
                text.resize(n - 1);
            }
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return text;
}

// The character a key types with no modifiers, 0 for none or a dead key.
uint32_t base_char(WPARAM vk)
{
    UINT c = MapVirtualKeyW((UINT)vk, MAPVK_VK_TO_CHAR);
    if (c & 0x80000000u)
        return 0;
    c &= 0xFFFF;
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// The window's caption (ASCII) and text over its picture (host/ending.h).
void show_title(const char *title)
{
    SetWindowTextW(window, std::wstring(title, title + std::strlen(title)).c_str());
    accessible::title_changed();
}

void show_notice(const std::string &text, int ms) { console_notice::show(text, ms, ending::notice_closed); }

const ending::Shows shows = {show_title, show_notice, nullptr};

// What the screen says, as the reader classifies it, for screen readers.
void said(reader::What what, const std::string &utf8)
{
    switch (what) {
    case reader::QUESTION:
        accessible::question(utf8);
        break;
    case reader::ANSWER:
        accessible::answer(utf8);
        break;
    case reader::CLOSING:
        accessible::closing(utf8);
        break;
    case reader::FAILURE:
    case reader::SAVED:
        accessible::notice(utf8);
        break;
    case reader::TITLE:
        break;
    }
}

// Failure 3's message says only that; the reason is a line of its own on
// standard error: Windows' words for the last error.
bool no_window()
{
    DWORD code = GetLastError();
    char *words = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, (char *)&words, 0, nullptr);
    std::string why = words ? words : "error " + std::to_string(code);
    if (words)
        LocalFree(words);
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' ' || why.back() == '.'))
        why.pop_back();
    console::to_stderr("The window could not be made: " + why + "\n");
    return false;
}

LRESULT CALLBACK window_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    LRESULT answered;
    if (accessible::message(msg, wp, lp, &answered))
        return answered;
    switch (msg) {
    case WM_SETCURSOR:
        // In full screen the pointer would sit over the picture: none there.
        if (fullscreen && LOWORD(lp) == HTCLIENT) {
            SetCursor(nullptr);
            return TRUE;
        }
        break;
    case WM_CLOSE:
        ending::window_closed();
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        if (wp)
            ending::end(ending::Why::ended);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(w, &ps);
        EndPaint(w, &ps);
        repaint_all = true;
        if (window)
            present();
        return 0;
    }
    case WM_SIZE:
        repaint_all = true;
        return 0;
    case WM_WINDOWPOSCHANGED:
        // Moved, restyled or resized: the surface may be a new one.
        repaint_all = true;
        break;
    case WM_DPICHANGED: {
        const RECT *r = (const RECT *)lp;
        SetWindowPos(w, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_KILLFOCUS:
        kbd::release_all();
        return 0;
    case WM_SYSKEYDOWN:
    case WM_KEYDOWN:
        switch (alt_enter.down((uint32_t)wp, wp == VK_RETURN, GetKeyState(VK_MENU) & 0x8000, lp & (1 << 30))) {
        case AltEnter::SWITCH:
            toggle_fullscreen();
            return 0;
        case AltEnter::EAT:
            return 0;
        case AltEnter::PASS:
            break;
        }
        // Alt+F4 closes the window, as everywhere on Windows.
        if (wp == VK_F4 && msg == WM_SYSKEYDOWN)
            break;
        win_keys::message(msg, (uint32_t)wp, (uint32_t)lp, key_state(), base_char(wp), clipboard_text);
        return 0;
    case WM_SYSKEYUP:
    case WM_KEYUP:
        if (alt_enter.up((uint32_t)wp) == AltEnter::EAT)
            return 0;
        win_keys::message(msg, (uint32_t)wp, (uint32_t)lp, key_state(), 0);
        return 0;
    case WM_CHAR:
    case WM_SYSCHAR:
        // Not to DefWindowProc: Alt+Space would open the system menu.
        win_keys::message(msg, (uint32_t)wp, (uint32_t)lp, key_state(), 0);
        return 0;
    case WM_SYSCOMMAND:
        // F10 and a lone Alt would enter the (absent) menu and swallow the next key.
        if ((wp & 0xFFF0) == SC_KEYMENU)
            return 0;
        break;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

// Handles every message that is queued.
void pump()
{
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT)
            ending::end(ending::Why::quietly);
        // Alt+keypad numbers are the keyboard layer's to make: Windows would
        // make its own character of them on Alt's release.
        bool alt_up = (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) && m.wParam == VK_MENU;
        if (!alt_up)
            TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

} // namespace

// --- the frame loop's calls ------------------------------------------------------

int64_t frame_loop::now_us()
{
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart / freq.QuadPart * 1000000 + c.QuadPart % freq.QuadPart * 1000000 / freq.QuadPart;
}

void frame_loop::present() { ::present(); }

void frame_loop::poll_events() { pump(); }

void frame_loop::wait_events(int timeout_ms)
{
    MsgWaitForMultipleObjectsEx(0, nullptr, timeout_ms < 0 ? INFINITE : (DWORD)timeout_ms, QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
    pump();
}

bool display_open(const char *title_utf8, const char *)
{
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    // The picture is centred: any change of size moves it, so all of it is
    // painted again (CS_HREDRAW, CS_VREDRAW), not only what the change uncovered.
    wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = inst;
    wc.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(1));
    wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    wc.lpszClassName = CLASS;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return no_window();
    // The title is ASCII.
    const std::wstring title(title_utf8, title_utf8 + std::strlen(title_utf8));
    window = CreateWindowExW(0, CLASS, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, vga::W, vga::H,
                             nullptr, nullptr, inst, nullptr);
    if (!window)
        return no_window();
    dc = GetDC(window);
    accessible::attach(window);
    reader::on_change(said);
    set_palette();
    size_window();
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    pump();
    repaint_all = true;
    present();
    frame_loop::start(WAKE_HZ);
    ending::shown_by(&shows);
    return true;
}

void display_close()
{
    if (!window)
        return;
    ending::shown_by(nullptr);
    HWND w = window;
    window = nullptr;
    if (fitted_dc)
        DeleteDC(fitted_dc);
    if (fitted_bitmap)
        DeleteObject(fitted_bitmap);
    fitted_dc = nullptr;
    fitted_bitmap = nullptr;
    fitted = {nullptr, 0, 0, 0};
    reader::on_change(nullptr);
    accessible::detach();
    ReleaseDC(w, dc);
    DestroyWindow(w);
    dc = nullptr;
    fullscreen = false;
}
