#pragma once
// Tests whose windows, menus or tray need a display: under Wine that means an
// X server. Their executable, run by hand without one, skips them (CTest fails
// any skipped test); in the test run, which promises a display
// (TOLVANE_TEST_NEEDS_DISPLAY), its absence is a failure, so that these tests
// can never pass unrun.

#include <gtest/gtest.h>

#include <windows.h>

namespace tolvane {
inline namespace test {

class DisplayTest : public testing::Test {
  protected:
    void SetUp() override {
        if (set(L"DISPLAY"))
            return;
        if (set(L"TOLVANE_TEST_NEEDS_DISPLAY"))
            FAIL() << "DISPLAY is not set, but this test run needs one (did Xvfb start?)";
        GTEST_SKIP() << "needs a display: run under xvfb-run";
    }

  private:
    static bool set(const wchar_t* name) {
        return ::GetEnvironmentVariableW(name, nullptr, 0) != 0;
    }
};

}  // namespace test
}  // namespace tolvane
