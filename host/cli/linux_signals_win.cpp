#include <atomic>

#include "host/files/linux_calls_win.h"
#include "host/cli/linux_signals_win.h"

namespace {

std::atomic<int> notedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only store");

constexpr int kSignalHangUp = 1, kSignalInterrupt = 2, kSignalTerminate = 15;
// SA_SIGINFO, SA_ONSTACK, SA_RESTORER, SA_RESTART. With SA_SIGINFO the kernel
// builds the frame that rt_sigreturn takes down (without it, the older one of
// sigreturn). SA_ONSTACK builds it on the thread's signal stack, which wine sets
// up for each of its threads and uses for its own handlers: the thread's stack of
// the moment may be one wine is switching away from, or ending.
constexpr unsigned long kSignalInfo = 0x4, kOnStack = 0x08000000, kRestorer = 0x04000000, kRestart = 0x10000000;

// The kernel's record of a handler (i386).
struct LinuxSigaction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long mask[2];
};

// A Linux system call made in the handler itself: nothing there may call the
// system's libraries.
long RawCall(long number, long first = 0, long second = 0) {
    long result;
    asm volatile("int $0x80" : "=a"(result) : "a"(number), "b"(first), "c"(second) : "memory");
    return result;
}

// Runs on whichever thread the kernel chose, between any two instructions.
void OnStopSignal(int signal) {
    notedSignal.store(signal);
    RawCall(kLinuxKill, RawCall(kLinuxGetpid), kSignalInterrupt);
}

}  // namespace

// The handler's return to the kernel (rt_sigreturn).
extern "C" void WavelleSignalReturn() asm("wavelle_signal_return");
asm(".text\n"
    "wavelle_signal_return:\n"
    "  movl $173, %eax\n"
    "  int $0x80\n");

void InstallLinuxStopSignals() {
    if (!OnLinuxUnderWine()) return;
    LinuxSigaction action{};
    action.handler = OnStopSignal;
    action.flags = kSignalInfo | kOnStack | kRestorer | kRestart;
    action.restorer = WavelleSignalReturn;
    action.mask[0] = 1ul << (kSignalInterrupt - 1);
    for (int signal : {kSignalHangUp, kSignalTerminate})
        LinuxCall(kLinuxRtSigaction, signal, long(&action), 0, sizeof action.mask);
}

void IgnoreLinuxStopSignals() {
    if (!OnLinuxUnderWine()) return;
    LinuxSigaction action{};
    action.handler = reinterpret_cast<void (*)(int)>(1);  // SIG_IGN
    for (int signal : {kSignalHangUp, kSignalInterrupt, kSignalTerminate})
        LinuxCall(kLinuxRtSigaction, signal, long(&action), 0, sizeof action.mask);
}

int TakeNotedLinuxSignal() { return notedSignal.exchange(0); }
