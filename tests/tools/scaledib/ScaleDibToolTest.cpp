/*
 * Runs the built scaledib program as a user would and judges it by its exit status, its messages
 * and the file it writes. One test scales a region of a generated PPM and reads back the header of
 * the result; the other goes through a table of bad inputs and arguments. Both put their input
 * files in one shared temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TempDir.h"

namespace {

// The status is the exit code, or -1 when the program could not be started or did not exit by
// itself.
struct ToolRun {
    int status;
    std::string output;
};

// The pipe carries standard output alone, so 2>&1 adds the error messages the tests search for.
// The arguments reach the shell unquoted.
ToolRun RunTool(const std::string& arguments) {
    const std::string command =
        std::string(QVLT_BINARY_DIR) + "/bin/scaledib " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ToolRun run{-1, ""};
    if (!pipe) return run;
    char buffer[256];
    while (size_t got = fread(buffer, 1, sizeof buffer, pipe))
        run.output.append(buffer, got);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string TempPath(const char* name) {
    // Being static, the folder is made at the first call and kept until the test program ends, so
    // paths given out earlier stay usable.
    static const qvlt::test::TempDir dir("scaledib");
    return dir.Path(name);
}

} // namespace

TEST(ScaleDibTool, ScalesAPpmRegionIntoAPngOfTheWantedSize) {
    const std::string in = TempPath("qvlt_scaledib_in.ppm"),
                      out = TempPath("qvlt_scaledib_out.ppm");
    {
        // The enclosing block closes the file, and so writes out its buffer, before the tool opens
        // it.
        std::ofstream file(in, std::ios::binary);
        file << "P6\n40 30\n255\n";
        for (int i = 0; i < 40 * 30; ++i)
            file << char(i % 200) << char(50) << char(255 - i % 100);
    }
    const ToolRun run = RunTool(in + " " + out + " 64 48 --region 4,3,20,15 --repeat 2");
    EXPECT_EQ(0, run.status) << run.output;
    std::ifstream result(out, std::ios::binary);
    std::string magic;
    int width = 0, height = 0;
    // The output is a PPM, whose header can be read with plain stream input; the pixels are not
    // compared.
    result >> magic >> width >> height;
    EXPECT_EQ("P6", magic);
    EXPECT_EQ(64, width);
    EXPECT_EQ(48, height);
    std::remove(in.c_str());
    std::remove(out.c_str());
}

TEST(ScaleDibTool, ExplainsUnreadableInputsAndBadSizes) {
    const std::string in = TempPath("qvlt_scaledib_bad_in.ppm");
    {
        std::ofstream file(in, std::ios::binary);
        // 10 x 10 pixels of 3 bytes are 300, so this picture is complete and the refusals below
        // come from the arguments.
        file << "P6\n10 10\n255\n" << std::string(300, 'x');
    }
    struct Case {
        std::string arguments;
        int status;
        const char* message;
    };
    // Status 1 stands for a file that cannot be opened and 2 for bad arguments. Region 5,5,6,5
    // misses narrowly on the 10 x 10 input: 5 + 6 = 11 is one too many, while 5 + 5 = 10 still
    // fits.
    const Case cases[] = {
        {"/nonexistent/in.png out.png 10 10", 1, "cannot open"},
        {TempPath("qvlt_no_such_file.bmp") + " out.png 10 10", 1, "cannot open"},
        {in + " out.png 0 10", 2, "WIDTH and HEIGHT"},
        {in + " out.png 10 40000", 2, "WIDTH and HEIGHT"},
        {in + " out.png 10 abc", 2, "WIDTH and HEIGHT"},
        {in + " out.png 10 10 --region 1,2,3", 2, "--region"},
        {in + " out.png 10 10 --region 0,0,0,5", 2, "--region"},
        {in + " out.png 10 10 --region 5,5,6,5", 2, "outside"},
        {in + " out.png 10 10 --repeat 0", 2, "--repeat"},
        {in + " out.png", 2, "usage"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool(c.arguments);
        EXPECT_EQ(c.status, run.status) << c.arguments << ": " << run.output;
        EXPECT_NE(std::string::npos, run.output.find(c.message))
            << c.arguments << ": " << run.output;
    }
    std::remove(in.c_str());
}
