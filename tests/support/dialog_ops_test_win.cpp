// The support library's dialog operations in this process, on hidden windows:
// registration of the slider class, calls on windows that are not sliders, a
// missing control's rectangle, and DoYield dispatching nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "boundary/support_dialog_win.h"

namespace {

// The null name asks for the module of the running executable. Its handle owns the classes these
// tests register and is passed to every window they create.
HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

// Raised by CountingProc and reset by the test that reads them, since other tests create counting
// windows too.
std::atomic<int> sentSeen{0}, postedSeen{0};
constexpr UINT kProbeSent = WM_APP + 10, kProbePosted = WM_APP + 11;

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kProbeSent) ++sentSeen;
    if (message == kProbePosted) ++postedSeen;
    return DefWindowProcA(window, message, wparam, lparam);
}

// Several tests call this, but the class is never unregistered here. A repeated RegisterClassA
// fails, its result is ignored, and the earlier registration still serves.
HWND CountingWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = CountingProc;
    wc.hInstance = Instance();
    wc.lpszClassName = "DialogOpsCounting";
    RegisterClassA(&wc);
    return CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, Instance(),
                           nullptr);
}

// Gives null when no class of that name is registered, which is how the tests see whether
// registration took effect. The 7 is the child's control identifier, passed in the menu argument.
HWND Slider(const char* className, HWND parent) {
    return CreateWindowExA(0, className, "", WS_CHILD, 0, 0, 100, 12, parent, HMENU(7), Instance(), nullptr);
}

TEST(DialogOps, DoYieldLeavesSentAndPostedMessagesWaiting) {
    HWND window = CountingWindow();
    ASSERT_NE(window, nullptr);
    sentSeen = postedSeen = 0;
    PostMessageA(window, kProbePosted, 0, 0);
    // Sending to another thread's window blocks until that thread receives the message, so the
    // sender needs its own thread and can be joined only after the pump below.
    std::thread sender([window] { SendMessageA(window, kProbeSent, 0, 0); });
    // Once the other thread waits in its SendMessage, the message is in this
    // thread's queue (looking at the queue delivers nothing).
    const DWORD sent = GetTickCount();
    // The high word holds the kinds of message in the queue now. The low word holds only those
    // added since the last call, so a second look could miss one still waiting.
    const auto sentWaiting = [] { return (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0; };
    while (!sentWaiting() && GetTickCount() - sent < 5000) Sleep(1);
    EXPECT_TRUE(sentWaiting()) << "the other thread's message never came";
    for (int i = 0; i < 5; ++i) DoYield(0);
    EXPECT_EQ(sentSeen, 0) << "DoYield delivered a message sent from another thread";
    EXPECT_EQ(postedSeen, 0) << "DoYield dispatched a posted message";
    // They were there all along: the next pump delivers both.
    MSG msg;
    const DWORD start = GetTickCount();
    // PeekMessageA itself delivers waiting sent messages to CountingProc, while posted ones are
    // returned for DispatchMessageA. The five-second limit keeps a lost message from hanging the
    // test.
    while ((sentSeen == 0 || postedSeen == 0) && GetTickCount() - start < 5000) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(10);
    }
    sender.join();
    EXPECT_EQ(sentSeen, 1);
    EXPECT_EQ(postedSeen, 1);
    DestroyWindow(window);
}

TEST(DialogOps, TheSliderClassRegistersUnregistersAndRegistersAgain) {
    HWND parent = CountingWindow();
    uint32_t first = 0, second = 0;
    EXPECT_EQ(RegisterSlider(Instance(), nullptr), 0) << "no cell for the message";
    ASSERT_NE(RegisterSlider(Instance(), &first), 0);
    EXPECT_GE(first, 0xC000u) << "a registered window message";
    HWND upper = Slider("SLIDER", parent);
    EXPECT_NE(upper, nullptr) << "the class name matches without regard to case";
    DestroyWindow(upper);
    UnRegisterSlider(Instance());
    EXPECT_EQ(Slider("slider", parent), nullptr) << "the class is gone";
    ASSERT_NE(RegisterSlider(Instance(), &second), 0);
    // Windows gives a message string the same number for the whole session, so dropping the class
    // does not change it.
    EXPECT_EQ(second, first);
    HWND again = Slider("slider", parent);
    EXPECT_NE(again, nullptr);
    DestroyWindow(again);
    UnRegisterSlider(Instance());
    DestroyWindow(parent);
}

TEST(DialogOps, AnotherClassNamedSliderIsNotTakenForOurs) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = Instance();
    wc.lpszClassName = "Slider";
    // Class names ignore case, so this class already holds the name that RegisterSlider needs in
    // this module.
    ASSERT_NE(RegisterClassA(&wc), 0);
    uint32_t message = 0;
    EXPECT_EQ(RegisterSlider(Instance(), &message), 0);
    // Frees the name for the other tests in this process that register the slider class.
    UnregisterClassA("Slider", Instance());
}

TEST(DialogOps, CallsOnWindowsThatAreNotSlidersDoNothing) {
    HWND parent = CountingWindow();
    HWND label = CreateWindowExA(0, "STATIC", "label", WS_CHILD, 0, 0, 50, 10, parent, HMENU(3), Instance(),
                                 nullptr);
    ASSERT_NE(label, nullptr);
    const LONG_PTR extra = GetWindowLongPtrA(label, GWLP_USERDATA);
    for (HWND window : {label, HWND(nullptr), HWND(0x12345678)}) {
        SetSliderRange(window, 5, 1);
        SetSliderPos(window, 3, 1);
    }
    EXPECT_EQ(GetWindowLongPtrA(label, GWLP_USERDATA), extra);
    char text[16] = {};
    GetWindowTextA(label, text, sizeof text);
    EXPECT_STREQ(text, "label");
    // Destroys the label too, as its child.
    DestroyWindow(parent);
}

TEST(DialogOps, AMissingControlHasAnEmptyRectangle) {
    HWND parent = CountingWindow();
    // Starts non-empty, so an empty result shows that the call wrote to it.
    RECT rect{1, 2, 3, 4};
    GetDlgItemRect(parent, 999, &rect);
    EXPECT_TRUE(IsRectEmpty(&rect));
    EXPECT_EQ(rect.left, 0);
    GetDlgItemRect(parent, 999, nullptr);  // nothing to fill: nothing happens
    GetDlgItemRect(nullptr, 1, &rect);
    EXPECT_TRUE(IsRectEmpty(&rect));
    DestroyWindow(parent);
}

}  // namespace
