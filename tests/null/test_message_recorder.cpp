// The shared message recorder's comparison: what it lets pass and what it
// reports, by name, when a sequence is not the expected one.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <vector>

#include "message_recorder.h"

namespace {

using namespace msgtest;

// Runs one fixed recording against several expectations and checks both the verdict and the
// wording of the report. The comparison reports through gtest itself, so its failures have to be
// caught here instead of failing this test.
TEST(ExpectSequence, ChecksOrderSentOrPostedWParamWindowAndOptionalEntries)
{
    const HWND a = reinterpret_cast<HWND>(std::uintptr_t{0x10});
    const HWND b = reinterpret_cast<HWND>(std::uintptr_t{0x20});
    // The last field tells posted (true) from sent (false). SC_CLOSE is 0xF060, which is the 61536
    // found in one of the reports below.
    const std::vector<Recorded> came = {
        {a, WM_NCLBUTTONDOWN, HTCAPTION, 0, true},
        {a, WM_SYSCOMMAND, SC_CLOSE, 0, false},
        {b, WM_USER + 3, 7, 0, true},
    };
    struct Case {
        const char* name;
        std::vector<Expected> expected;
        const char* failure;  // nullptr: it passes; else a part of the report
    };
    const Case cases[] = {
        {"all checks hold",
         {{WM_NCLBUTTONDOWN, posted | wparam, HTCAPTION, a}, {WM_SYSCOMMAND, sent | wparam, SC_CLOSE},
          {WM_USER + 3, posted, 0, b}},
         nullptr},
        {"optional entries missing or present",
         {{WM_NCLBUTTONDOWN}, {WM_SETFOCUS, optional}, {WM_SYSCOMMAND, optional}, {WM_USER + 3},
          {WM_CLOSE, optional}},
         nullptr},
        {"sent where posted was expected", {{WM_NCLBUTTONDOWN}, {WM_SYSCOMMAND, posted}, {WM_USER + 3}},
         "1: WM_SYSCOMMAND sent wParam 61536"},
        {"another wParam", {{WM_NCLBUTTONDOWN}, {WM_SYSCOMMAND, wparam, SC_MINIMIZE}, {WM_USER + 3}},
         "entry 1 is not what came"},
        {"another window", {{WM_NCLBUTTONDOWN, 0, 0, b}, {WM_SYSCOMMAND}, {WM_USER + 3}}, "entry 0 is not what came"},
        {"one more came", {{WM_NCLBUTTONDOWN}, {WM_SYSCOMMAND}}, "more came than expected"},
        {"one never came", {{WM_NCLBUTTONDOWN}, {WM_SYSCOMMAND}, {WM_USER + 3}, {WM_CLOSE}},
         "entry 3 never came"},
        {"out of order", {{WM_SYSCOMMAND}, {WM_NCLBUTTONDOWN}, {WM_USER + 3}}, "0: WM_NCLBUTTONDOWN posted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::TestPartResultArray results;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            // While the reporter is in scope, failures from this call land in results. Its block
            // ends before the checks below, so their own failures are reported normally.
            ExpectSequence(came, c.expected);
        }
        if (!c.failure) {
            EXPECT_EQ(results.size(), 0);
            continue;
        }
        // A mismatch gives a single report instead of one for each entry that follows it.
        ASSERT_EQ(results.size(), 1);
        // Nonfatal, so a test that uses the recorder carries on after a wrong sequence.
        EXPECT_TRUE(results.GetTestPartResult(0).nonfatally_failed());
        EXPECT_THAT(results.GetTestPartResult(0).message(), ::testing::HasSubstr(c.failure));
    }
}

TEST(MessageName, NamesKnownMessagesAndNumbersTheRest)
{
    EXPECT_EQ(MessageName(WM_LBUTTONDOWN), "WM_LBUTTONDOWN");
    EXPECT_EQ(MessageName(WM_USER + 3), "WM_USER+3");
    EXPECT_EQ(MessageName(WM_APP + 1), "WM_APP+1");
    // Lies above the WM_APP range, which ends at 0xBFFF, so there is no base to count from and the
    // number is shown in hex.
    EXPECT_EQ(MessageName(0xC123), "0xC123");
}

}  // namespace
