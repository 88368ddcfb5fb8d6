// One message recorder for the window-system tests: it sees every message a
// window procedure is given, sent or posted, and checks what it saw against
// a table of expected entries.
#pragma once

#include <gtest/gtest.h>

#include <source_location>
#include <string>
#include <vector>

#include "runtime/base/winapi.h"

namespace msgtest {

// What an expected entry checks beside the message itself.
enum Check : unsigned {
    sent = 1u << 0,      // it came through SendMessage
    posted = 1u << 1,    // it came through the queue
    wparam = 1u << 2,    // its wParam is the entry's
    optional = 1u << 3,  // it may be missing
};

struct Expected {
    UINT message;
    unsigned checks = 0;
    WPARAM wParam = 0;
    HWND hwnd = nullptr;  // the window that gets it; nullptr: any
};

struct Recorded {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool posted;
};

// Records, while it lives, the messages of the listed kinds (all, when the
// list is empty) given to any window. One recorder at a time.
class MessageRecorder {
public:
    explicit MessageRecorder(std::vector<UINT> kinds = {});
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // Records these kinds from now on, and forgets what was recorded.
    void Watch(std::vector<UINT> kinds);
    void Clear() { m_log.clear(); }
    const std::vector<Recorded>& Log() const { return m_log; }
    // What one window got (nullptr: every window).
    std::vector<Recorded> Of(HWND hwnd) const;
    std::vector<UINT> Messages(HWND hwnd = nullptr) const;

private:
    static void Seen(const MSG& msg, bool posted);
    std::vector<UINT> m_kinds;
    std::vector<Recorded> m_log;
};

// A message's name ("WM_LBUTTONDOWN", "WM_USER+3", or its number).
std::string MessageName(UINT message);

// Fails the test unless the recorded messages are the expected ones, in
// order; optional entries may be missing. The failure lists both sequences
// by name.
void ExpectSequence(const std::vector<Recorded>& recorded, const std::vector<Expected>& expected,
                    std::source_location where = std::source_location::current());

}  // namespace msgtest
