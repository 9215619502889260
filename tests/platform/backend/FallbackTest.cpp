// Runs with QVLT_BACKEND=sdl and DISPLAY naming a server that does not exist.
#include <gtest/gtest.h>

#include <string>

#include "backend/Backend.h"
#include "backend/headless.h"

TEST(BackendChoice, AnSdlBackendThatCannotOpenTheDisplayGivesWayToHeadlessAndSaysWhy) {
    testing::internal::CaptureStderr();
    std::string name = qvlt::backend::Current().Name();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ("headless", name);
    EXPECT_TRUE(qvlt::headless::Active());
    EXPECT_NE(std::string::npos, said.find("cannot open the display")) << said;
    EXPECT_NE(std::string::npos, said.find("using the headless backend")) << said;
}
