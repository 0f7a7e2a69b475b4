// The copy's threads wait on a condition variable between copies: a run needs one
// copy of its image, so they sleep nearly always and spinning would buy nothing.
// They are detached and never stopped, since the process may end at any moment.
#include "host/images/parallel_copy.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Slices smaller than this are not worth a thread's wake-up.
constexpr size_t kLeastSlice = size_t(4) << 20;
constexpr unsigned kMostThreads = 8;

class CopyCrew {
public:
    // Starts the helpers now, on a thread of its own, so that a copy to come finds
    // them up.
    void StartAside() {
        std::lock_guard<std::mutex> hold(startLock_);
        if (startedAside_) return;
        try {
            starter_ = std::thread([this] { Helpers(); });
            startedAside_ = true;
        } catch (...) {
            // The first copy starts them, or copies alone.
        }
    }

    // Returns once the thread of StartAside, if any, has started every helper and
    // each of them waits for work (after 50 ms at most: the bound only guards
    // against a thread the system does not run).
    void WaitForStart() {
        std::lock_guard<std::mutex> hold(startLock_);
        if (!starter_.joinable()) return;
        starter_.join();
        std::unique_lock<std::mutex> ready(lock_);
        up_.wait_for(ready, std::chrono::milliseconds(50), [&] { return waiting_ == helpers_; });
    }

    // Copies slice 0 on the caller and the others on the crew.
    void Copy(const uint8_t* from, uint8_t* to, size_t bytes) {
        if (!Begin(from, to, bytes, 1)) return;
        CopySlice(0);
        Finish();
    }

    // Hands the slices from `first` on to the crew and returns at once. False when
    // the copy has been made on the caller instead: too small to share, or the crew
    // is busy with a copy not yet finished (which may be the caller's own).
    bool Begin(const uint8_t* from, uint8_t* to, size_t bytes, unsigned first) {
        // Helpers are started only for a copy that can be split.
        const size_t splits = bytes / kLeastSlice;
        const unsigned slices = splits <= 1 ? 1 : unsigned(std::min<size_t>(splits, 1 + Helpers()));
        std::unique_lock<std::mutex> hold(lock_);
        if (slices <= 1 || busy_) {
            hold.unlock();
            std::memcpy(to, from, bytes);
            return false;
        }
        busy_ = true;
        from_ = from;
        to_ = to;
        bytes_ = bytes;
        slices_ = slices;
        next_ = first;
        left_ = slices - first;
        hold.unlock();
        work_.notify_all();
        return true;
    }

    // Takes the slices of the begun copy that no helper has taken, waits for the
    // others, and frees the crew for the next copy.
    void Finish() {
        std::unique_lock<std::mutex> hold(lock_);
        while (next_ < slices_) {
            const unsigned slice = next_++;
            hold.unlock();
            CopySlice(slice);
            hold.lock();
            --left_;
        }
        done_.wait(hold, [&] { return left_ == 0; });
        busy_ = false;
    }

private:
    // Starts the helpers on first call; fewer when the system refuses a thread.
    unsigned Helpers() {
        std::call_once(started_, [&] {
            const unsigned wanted = std::min(std::max(std::thread::hardware_concurrency(), 1u), kMostThreads) - 1;
            for (unsigned i = 0; i < wanted; ++i) {
                try {
                    std::thread([this] { HelperMain(); }).detach();
                } catch (...) {
                    break;
                }
                ++helpers_;
            }
        });
        return helpers_;
    }

    void CopySlice(unsigned slice) {
        // Slice boundaries on 64-byte multiples, so that no cache line is shared.
        const size_t unit = 64, units = (bytes_ + unit - 1) / unit;
        const size_t begin = std::min(bytes_, units * slice / slices_ * unit);
        const size_t end = std::min(bytes_, units * (slice + 1) / slices_ * unit);
        std::memcpy(to_ + begin, from_ + begin, end - begin);
    }

    void HelperMain() {
        std::unique_lock<std::mutex> hold(lock_);
        ++waiting_;
        up_.notify_all();
        for (;;) {
            work_.wait(hold, [&] { return next_ < slices_; });
            const unsigned slice = next_++;
            hold.unlock();
            CopySlice(slice);
            hold.lock();
            if (--left_ == 0) done_.notify_all();
        }
    }

    std::once_flag started_;
    unsigned helpers_ = 0;
    std::mutex startLock_;  // guards the two that follow
    std::thread starter_;
    bool startedAside_ = false;
    std::mutex lock_;  // guards what follows
    std::condition_variable work_, done_, up_;
    unsigned waiting_ = 0;  // helpers that have come to their loop
    bool busy_ = false;     // a copy is begun and not yet finished
    const uint8_t* from_ = nullptr;
    uint8_t* to_ = nullptr;
    size_t bytes_ = 0;
    unsigned slices_ = 0, next_ = 0, left_ = 0;
};

CopyCrew& Crew() {
    static CopyCrew* const crew = new CopyCrew;  // never destroyed: its threads live on
    return *crew;
}

}  // namespace

void CopyInParallel(const uint8_t* from, uint8_t* to, size_t bytes) { Crew().Copy(from, to, bytes); }

BegunCopy::BegunCopy(const uint8_t* from, uint8_t* to, size_t bytes) : shared_(Crew().Begin(from, to, bytes, 0)) {}

BegunCopy::~BegunCopy() { Finish(); }

void BegunCopy::Finish() {
    if (shared_) Crew().Finish();
    shared_ = false;
}

CopyThreadsStarting StartCopyThreadsAside() {
    Crew().StartAside();
    return CopyThreadsStarting();
}

CopyThreadsStarting::~CopyThreadsStarting() { Crew().WaitForStart(); }
