// The runtime's own checks (RT_CHECK): a test build stops at a broken
// invariant and says which; a build for players reports each failing check
// once and goes on along the safe path.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "null_fixture.h"
#include "runtime/base/check.h"

namespace {

using ChecksDeathTest = NullDriverTest;

TEST_F(ChecksDeathTest, ATestBuildStopsWithTheExpressionFileAndLine)
{
    ASSERT_TRUE(rt::kChecksStop) << "the test builds are configured to stop at a broken invariant";
    int windows = 2;
    const int line = __LINE__ + 1;
    EXPECT_DEATH(RT_CHECK(windows == 3), "check failed: windows == 3 at .*test_checks\\.cpp:" + std::to_string(line));
}

TEST_F(ChecksDeathTest, TheDriverHandedAWindowItNeverMadeStops)
{
    // The runtime hands a driver only windows it created; a call with any
    // other handle is a fault in the runtime, not something to pass over.
    HWND stranger = reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x7777));
    EXPECT_DEATH(driver.SetBounds(stranger, RECT{0, 0, 10, 10}),
                 "check failed: it != m_windows\\.end\\(\\) at .*null_driver\\.cpp:[0-9]+");
}

TEST(Checks, AHoldsCheckYieldsTrueAndSaysNothing)
{
    testing::internal::CaptureStderr();
    bool held = RT_CHECK(1 + 1 == 2);
    EXPECT_TRUE(held);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Checks, APlayersBuildReportsEachSiteOnceAndTakesTheSafePath)
{
    std::atomic<bool> site{false};
    std::atomic<bool> other{false};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(rt::ReportFailedCheck(false, "a == b", "x.cpp", 12, site));
    EXPECT_FALSE(rt::ReportFailedCheck(false, "a == b", "x.cpp", 12, site));
    EXPECT_FALSE(rt::ReportFailedCheck(false, "c", "y.cpp", 7, other));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "lumo runtime: check failed: a == b at x.cpp:12 (going on)\n"
              "lumo runtime: check failed: c at y.cpp:7 (going on)\n");
}

}  // namespace
