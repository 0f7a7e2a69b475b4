// The slider control, window class "slider": a horizontal track and a knob.
//
// Gestures and what the parent hears (SendMessage(parent, message,
// MAKEWPARAM(id, 0), MAKELPARAM(position, code))):
//   dragging the knob      kSliderDragged at each change of position,
//                          kSliderSettled when the drag ends (also when it ends
//                          where it started, and when the pointer moves with the
//                          button up: a release lost)
//   clicking the track     one page toward the click, never past the point clicked
//   arrows                 one unit (Right and Up toward the maximum)
//   Page Up / Page Down    one page: a tenth of the range, at least one unit
//   Home / End             the minimum / the maximum
//   mouse wheel            one unit per notch, away from you toward the maximum
// Every click, key or notch that moves the knob sends one kSliderSettled; one that
// finds the knob already at its end sends nothing. A press whose taking of the focus ran
// a modal box (the field it left had a bad number) was spent on that box: its
// button is up by the time the slider sees it again, and it does nothing.
// SetSliderRange and SetSliderPos never notify: their caller knows what it set.
//
// Positions travel in 16 bits, so ranges are kept within -32768..32767.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "boundary/support_dialog_win.h"

namespace {

constexpr char kSliderClass[] = "slider";

constexpr int kKnobWidth = 9;   // pixels; odd, so the knob has a centre column
constexpr int kTrackHeight = 4; // pixels, sunken, centred vertically

UINT sliderMessage = 0;

struct Slider {
    int32_t minimum = 0;
    int32_t maximum = 100;
    int32_t position = 0;
    bool dragging = false;
    int grabOffset = 0;        // pointer x minus knob left when the drag began
    int wheelRemainder = 0;    // wheel delta not yet a whole notch
};

Slider* StateOf(HWND window) { return reinterpret_cast<Slider*>(GetWindowLongPtrA(window, 0)); }

LRESULT CALLBACK SliderProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The slider state of `window`, or null when it is not one of ours.
Slider* SliderOf(HWND window) {
    if (!window || !IsWindow(window)) return nullptr;
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC)) != SliderProc) return nullptr;
    return StateOf(window);
}

int32_t Clamp(const Slider& s, int32_t position) { return std::clamp(position, s.minimum, s.maximum); }

int32_t PageOf(const Slider& s) { return std::max<int32_t>(1, (s.maximum - s.minimum) / 10); }

// --- Geometry (client pixels) ---------------------------------------------------

// The knob's left edge runs from 1 to width - 1 - kKnobWidth: a one-pixel ring is
// left for the focus rectangle.
int Travel(const RECT& client) { return std::max(0, int(client.right) - 2 - kKnobWidth); }

int KnobLeft(const Slider& s, const RECT& client) {
    const int64_t span = int64_t(s.maximum) - s.minimum;
    if (span <= 0) return 1;
    return 1 + int((int64_t(s.position - s.minimum) * Travel(client) + span / 2) / span);
}

// The position whose knob left edge is nearest to `knobLeft`.
int32_t PositionAt(const Slider& s, const RECT& client, int knobLeft) {
    const int travel = Travel(client);
    if (travel <= 0) return s.minimum;
    const int64_t span = int64_t(s.maximum) - s.minimum;
    const int64_t offset = std::clamp(knobLeft - 1, 0, travel);
    return Clamp(s, s.minimum + int32_t((offset * span + travel / 2) / travel));
}

RECT KnobRect(const Slider& s, const RECT& client) {
    const int left = KnobLeft(s, client);
    return RECT{left, 1, left + kKnobWidth, std::max(2, int(client.bottom) - 1)};
}

// --- Notifying ----------------------------------------------------------------------

void Notify(HWND window, const Slider& s, uint16_t code) {
    HWND parent = GetParent(window);
    if (!parent || !sliderMessage) return;
    const int id = GetDlgCtrlID(window);
    SendMessageA(parent, sliderMessage, MAKEWPARAM(id, 0),
                 MAKELPARAM(static_cast<uint16_t>(int16_t(s.position)), code));
}

void Redraw(HWND window, bool now) {
    InvalidateRect(window, nullptr, FALSE);
    if (now) UpdateWindow(window);
}

// A step of a click, key or wheel notch: moves the knob and, when it moved, settles.
void StepTo(HWND window, Slider* s, int32_t target) {
    const int32_t next = Clamp(*s, target);
    if (next == s->position) return;
    s->position = next;
    Redraw(window, true);
    Notify(window, *s, kSliderSettled);
}

void EndDrag(HWND window, Slider* s) {
    if (!s->dragging) return;
    s->dragging = false;  // first: the parent's answer may move the capture again
    Redraw(window, true);
    Notify(window, *s, kSliderSettled);
}

// --- Painting -----------------------------------------------------------------------

// The background the parent gives its static controls, as a static would paint it.
HBRUSH BackgroundBrush(HWND window, HDC dc) {
    HWND parent = GetParent(window);
    HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(SendMessageA(parent, WM_CTLCOLORSTATIC,
                                                                  reinterpret_cast<WPARAM>(dc),
                                                                  reinterpret_cast<LPARAM>(window)))
                          : nullptr;
    return brush ? brush : GetSysColorBrush(COLOR_BTNFACE);
}

void PaintSlider(HWND window, const Slider& s, HDC dc, const RECT& client) {
    const bool enabled = IsWindowEnabled(window);
    FillRect(dc, &client, BackgroundBrush(window, dc));

    const int middle = int(client.bottom) / 2;
    RECT track{1 + kKnobWidth / 2, middle - kTrackHeight / 2,
               std::max(2 + kKnobWidth / 2, int(client.right) - 1 - kKnobWidth / 2),
               middle - kTrackHeight / 2 + kTrackHeight};
    DrawEdge(dc, &track, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    FillRect(dc, &track, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));

    RECT knob = KnobRect(s, client);
    if (enabled) {
        DrawEdge(dc, &knob, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
    } else {
        // Flat and grey: no bevel, an outline in the shadow colour.
        FrameRect(dc, &knob, GetSysColorBrush(COLOR_BTNSHADOW));
        InflateRect(&knob, -1, -1);
        FillRect(dc, &knob, GetSysColorBrush(COLOR_BTNFACE));
    }
    if (GetFocus() == window) DrawFocusRect(dc, &client);
}

// Painted off screen and copied in one piece, so a moving knob does not flicker.
void OnPaint(HWND window, Slider* s) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(dc, client.right, client.bottom) : nullptr;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        PaintSlider(window, *s, memory, client);
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
    } else {
        PaintSlider(window, *s, dc, client);  // short of memory: straight to the screen
    }
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    EndPaint(window, &paint);
}

// --- Input --------------------------------------------------------------------------

// Either mouse button down, as of the messages the thread has taken so far: a
// modal loop that ran inside this press has taken its release. Both buttons,
// since with swapped buttons wine still reports the left-hand one's presses.
bool PressHeld() {
    return (GetKeyState(VK_LBUTTON) & 0x8000) != 0 || (GetKeyState(VK_RBUTTON) & 0x8000) != 0;
}

void OnButtonDown(HWND window, Slider* s, int x) {
    if (GetFocus() != window) {
        SetFocus(window);
        if (!PressHeld()) return;  // the press went to the box the focus change showed
    }
    RECT client;
    GetClientRect(window, &client);
    const RECT knob = KnobRect(*s, client);
    if (x >= knob.left && x < knob.right) {
        s->dragging = true;
        s->grabOffset = x - int(knob.left);
        SetCapture(window);
        return;
    }
    // One page toward the click, stopping at the position under the pointer.
    const int32_t under = PositionAt(*s, client, x - kKnobWidth / 2);
    const int32_t target = x < knob.left ? std::max(s->position - PageOf(*s), under)
                                         : std::min(s->position + PageOf(*s), under);
    StepTo(window, s, target);
}

void OnMouseMove(HWND window, Slider* s, WPARAM keys, int x) {
    if (!s->dragging) return;
    if (!(keys & (MK_LBUTTON | MK_RBUTTON))) {
        // The release went elsewhere: the drag ends here, as at a release.
        if (GetCapture() == window) ReleaseCapture();
        EndDrag(window, s);
        return;
    }
    RECT client;
    GetClientRect(window, &client);
    const int32_t next = PositionAt(*s, client, x - s->grabOffset);
    if (next == s->position) return;
    s->position = next;
    Redraw(window, true);
    Notify(window, *s, kSliderDragged);
}

void OnButtonUp(HWND window, Slider* s) {
    if (!s->dragging) return;
    if (GetCapture() == window) ReleaseCapture();  // WM_CAPTURECHANGED ends the drag
    EndDrag(window, s);
}

bool OnKeyDown(HWND window, Slider* s, WPARAM key) {
    if (s->dragging) return true;
    switch (key) {
    case VK_LEFT:
    case VK_DOWN: StepTo(window, s, s->position - 1); return true;
    case VK_RIGHT:
    case VK_UP: StepTo(window, s, s->position + 1); return true;
    case VK_PRIOR: StepTo(window, s, s->position + PageOf(*s)); return true;
    case VK_NEXT: StepTo(window, s, s->position - PageOf(*s)); return true;
    case VK_HOME: StepTo(window, s, s->minimum); return true;
    case VK_END: StepTo(window, s, s->maximum); return true;
    default: return false;
    }
}

void OnWheel(HWND window, Slider* s, int delta) {
    if (s->dragging) return;
    s->wheelRemainder += delta;
    while (s->wheelRemainder >= WHEEL_DELTA) {
        s->wheelRemainder -= WHEEL_DELTA;
        StepTo(window, s, s->position + 1);
    }
    while (s->wheelRemainder <= -WHEEL_DELTA) {
        s->wheelRemainder += WHEEL_DELTA;
        StepTo(window, s, s->position - 1);
    }
}

// --- The window procedure -----------------------------------------------------------

LRESULT OnCreate(HWND window) {
    Slider* s = new (std::nothrow) Slider;
    if (!s) return FALSE;  // the window is not created
    SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(s));
    return TRUE;
}

LRESULT OnDestroy(HWND window, Slider* s) {
    SetWindowLongPtrA(window, 0, 0);
    delete s;
    return 0;
}

int LowX(LPARAM lparam) { return int(int16_t(LOWORD(lparam))); }

LRESULT CALLBACK SliderProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        if (!OnCreate(window)) return FALSE;
        return DefWindowProcA(window, message, wparam, lparam);
    }
    Slider* s = StateOf(window);
    if (!s) return DefWindowProcA(window, message, wparam, lparam);
    switch (message) {
    case WM_NCDESTROY: return OnDestroy(window, s);
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_ERASEBKGND: return TRUE;  // the paint covers every pixel
    case WM_PAINT: OnPaint(window, s); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE: Redraw(window, false); return 0;
    case WM_SIZE: Redraw(window, false); return 0;
    case WM_LBUTTONDOWN: OnButtonDown(window, s, LowX(lparam)); return 0;
    case WM_MOUSEMOVE: OnMouseMove(window, s, wparam, LowX(lparam)); return 0;
    case WM_LBUTTONUP: OnButtonUp(window, s); return 0;
    case WM_CAPTURECHANGED: EndDrag(window, s); return 0;
    case WM_KEYDOWN:
        if (OnKeyDown(window, s, wparam)) return 0;
        break;
    case WM_MOUSEWHEEL: OnWheel(window, s, GET_WHEEL_DELTA_WPARAM(wparam)); return 0;
    default: break;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

extern "C" {

int32_t RegisterSlider(HINSTANCE instance, uint32_t* message) {
    if (!message) return 0;
    if (!sliderMessage) sliderMessage = RegisterWindowMessageA(kSliderMessageName);
    if (!sliderMessage) return 0;
    WNDCLASSA existing;
    if (GetClassInfoA(instance, kSliderClass, &existing)) {
        // Registered already for this instance: ours is fine, anyone else's is not.
        if (existing.lpfnWndProc != SliderProc) return 0;
    } else {
        WNDCLASSA wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = SliderProc;
        wc.cbWndExtra = sizeof(Slider*);
        wc.hInstance = instance;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = kSliderClass;
        if (!RegisterClassA(&wc)) return 0;
    }
    *message = sliderMessage;
    return 1;
}

void UnRegisterSlider(HINSTANCE instance) { UnregisterClassA(kSliderClass, instance); }

void SetSliderRange(HWND slider, int32_t min, int32_t max) {
    Slider* s = SliderOf(slider);
    if (!s) return;
    if (min > max) std::swap(min, max);
    s->minimum = std::clamp<int32_t>(min, INT16_MIN, INT16_MAX);
    s->maximum = std::clamp<int32_t>(max, INT16_MIN, INT16_MAX);
    s->position = Clamp(*s, s->position);
    Redraw(slider, false);
}

void SetSliderPos(HWND slider, int32_t position, int32_t redraw) {
    Slider* s = SliderOf(slider);
    if (!s) return;
    s->position = Clamp(*s, position);
    Redraw(slider, redraw != 0);
}

}  // extern "C"
