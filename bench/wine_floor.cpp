// The floor the Windows program under wine is measured against: a bare Win32
// window that shows the banner's noise at the same scale and rate as the
// program (the generator's pixels, 10 every 1/30 s, each scaled square filled
// only when its colour changes) and does nothing else. bench/run.sh measures
// it from outside, as it measures the program.
//
// Usage: wine_floor.exe   (runs until it is ended)
#include <windows.h>

#include "noise.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace noise;

namespace {

int64_t now_us()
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

LRESULT CALLBACK window_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

} // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR, int)
{
    int scale = std::max(1, std::min(GetSystemMetrics(SM_CXSCREEN) / W, GetSystemMetrics(SM_CYSCREEN) / H));
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = L"floor";
    RegisterClassExW(&wc);
    RECT r = {0, 0, W * scale, H * scale};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    HWND win = CreateWindowExW(0, L"floor", L"floor", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                               r.right - r.left, r.bottom - r.top, nullptr, nullptr, inst, nullptr);
    ShowWindow(win, SW_SHOW);
    UpdateWindow(win);
    HDC dc = GetDC(win);

    // The colours the noise uses, from the VGA palette.
    const COLORREF vga[16] = {RGB(0, 0, 0),       RGB(0, 0, 0xAA),    RGB(0, 0xAA, 0),    RGB(0, 0xAA, 0xAA),
                              RGB(0xAA, 0, 0),    RGB(0xAA, 0, 0xAA), RGB(0xAA, 0x55, 0), RGB(0xAA, 0xAA, 0xAA),
                              RGB(0x55, 0x55, 0x55), RGB(0x55, 0x55, 0xFF), RGB(0x55, 0xFF, 0x55),
                              RGB(0x55, 0xFF, 0xFF), RGB(0xFF, 0x55, 0x55), RGB(0xFF, 0x55, 0xFF),
                              RGB(0xFF, 0xFF, 0x55), RGB(0xFF, 0xFF, 0xFF)};
    HBRUSH brush[16];
    for (int i = 0; i < 16; i++)
        brush[i] = CreateSolidBrush(vga[i]);

    // What is shown: black, the banner's red frame drawn once.
    std::vector<uint8_t> shown = banner();
    const RECT frame[4] = {{scale, scale, 640 * scale, 2 * scale},
                           {scale, 100 * scale, 640 * scale, 101 * scale},
                           {scale, scale, 2 * scale, 101 * scale},
                           {639 * scale, scale, 640 * scale, 101 * scale}};
    for (const RECT &f : frame)
        FillRect(dc, &f, brush[4]);
    const int64_t period = 1000000 / FRAME_HZ;
    int64_t start = now_us();
    for (int64_t frame_no = 1;; frame_no++) {
        for (;;) {
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
                if (m.message == WM_QUIT)
                    return 0;
                DispatchMessageW(&m);
            }
            int64_t left = start + frame_no * period - now_us();
            if (left <= 0)
                break;
            MsgWaitForMultipleObjectsEx(0, nullptr, (DWORD)((left + 999) / 1000), QS_ALLINPUT,
                                        MWMO_INPUTAVAILABLE);
        }
        for (int i = 0, x, y, c; i < PASSES_PER_FRAME; i++) {
            if (pass(shown, &x, &y, &c)) {
                RECT sq = {x * scale, y * scale, (x + 1) * scale, (y + 1) * scale};
                FillRect(dc, &sq, brush[c]);
            }
        }
        GdiFlush();
    }
}
