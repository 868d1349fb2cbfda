// Forced into every GoogleTest source of the Windows tree. The win32 thread
// model of the cross compiler has no std::mutex or std::condition_variable,
// which GoogleTest's Notification is built on; this one waits on a Win32
// event instead.
#pragma once
#ifdef __cplusplus
#include "win32.h"

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
public:
    Notification()
        : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~Notification() { CloseHandle(event_); }
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;
    void Notify() { SetEvent(event_); }
    void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

private:
    HANDLE event_;
};

}  // namespace internal
}  // namespace testing
#endif
