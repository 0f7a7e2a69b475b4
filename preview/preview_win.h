// The preview's operations that need the window system, as the dialog and the
// preview's own parts call each other. All run on the dialog's thread.
#pragma once

#include <windows.h>

#include <cstdint>

#include "preview/preview_state.h"
#include "resources/resource_ids.h"

// --- Layout (taken when the dialog opens) ---------------------------------------
void InitPreviewLayout(HWND dialog);
// areaWidth and areaHeight from the preview control's window rectangle.
void MeasurePreviewArea(HWND preview);
// Converts `rect` from the client coordinates of `from` to those of `to`; a null
// window stands for the screen.
void MapRectBetweenWindows(RECT* rect, HWND from, HWND to);

// --- Zoom and pan -----------------------------------------------------------------
void ZoomIn(HWND dialog);
void ZoomOut(HWND dialog);
// `press`: the button press's lParam, where the drag starts.
void DragPreview(HWND preview, LPARAM press);
// While the key or mouse button `virtualKey` is down (the asynchronous state).
bool IsKeyDown(int virtualKey);
// A key press, a left-button press (noted for the dialog) or a press on a
// window's frame waits in the thread's queue; nothing is taken from it.
// `allowYield` false: the look gives no other thread its turn.
bool InputPending(bool allowYield);

// --- Update and painting ----------------------------------------------------------
void UpdatePreview(HWND dialog);
// The buffer setup of the first update. False when the main buffer cannot be had
// (the notice is then painted).
bool SetUpPreviewBuffers(HWND dialog, HWND preview);
void ShowProxy(HWND preview);
void PaintPreviewNotice(HWND preview);
void DrawProxyFrame(HWND preview);
void EraseProxyFrame(HWND preview);
void DrawBusyLine(COLORREF colour);
// The busy line is drawn under `label` (the dialog's zoom label) from now on.
void AttachBusyLine(HWND label);

// --- Proxy and render -------------------------------------------------------------
int16_t BuildProxy(HWND dialog);
int16_t BuildReducedProxy(HWND dialog);
int16_t BuildMagnifiedProxy(HWND dialog);
int16_t RenderPreview(HWND dialog);
int16_t RenderReduced(HWND dialog);
int16_t RenderMagnified(HWND dialog);
// Posted to the dialog when the host answered a preview request with the user's
// cancel (-128): the dialog ends as Cancel ends it, with -128.
constexpr UINT kHostCancelMessage = WM_APP + 16;
// Returns `status`; when it is an interruption by the host's cancel, first posts
// kHostCancelMessage to the dialog.
int16_t NoteHostCancel(HWND dialog, int16_t status);

// --- Exported callbacks -------------------------------------------------------------
extern "C" LRESULT CALLBACK PreviewWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
extern "C" void CALLBACK TimerFuncProc(HWND window, UINT message, UINT_PTR id, DWORD time);
