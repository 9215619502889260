// Runs with QVLT_BACKEND=sdl and DISPLAY naming a server that does not exist.
#include <gtest/gtest.h>

#include <string>

#include "backend/headless.h"
#include "user/Backend.h"

TEST(BackendChoice, AnSdlBackendThatCannotOpenTheDisplayGivesWayToHeadlessAndSaysWhy) {
    testing::internal::CaptureStderr();
    std::string name = qvlt::backend::Current().Name();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ("headless", name);
    EXPECT_TRUE(qvlt::headless::Active());
    EXPECT_NE(std::string::npos, said.find("cannot open the display")) << said;
    EXPECT_NE(std::string::npos, said.find("using the headless backend")) << said;
}
