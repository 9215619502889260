/*
 * Pins down how numeric statuses and system errors turn into the codes the readers throw, and how
 * those codes read as text. Each row of the throwing tables runs one function inside Thrown, which
 * hands back the thrown code as a number, or kNothing, so a row compares plain integers. The last
 * test throws nothing and checks the wording for a code directly.
 */
#include "module/readerstream/ReaderFileStream.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

namespace {

constexpr int kNothing = qvlt::test::kNothingThrown;
using qvlt::test::Thrown;

struct StatusCase {
    int status;
    int thrown;
};

class AReaderStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(AReaderStatus, becomesTheReadersThrownCode) {
    // The lambda can do without a capture because GetParam is a static member of the test class.
    EXPECT_EQ(GetParam().thrown, Thrown([] { ThrowReaderStatus(GetParam().status); }));
}

// Status 0 is the one row that throws nothing. 1, -1, -6003 and -5002 pass through unchanged,
// while -6010 and -6011 are folded into -5001. 1002, 1003, 1101 and 1100 have translations of
// their own, and the other positive statuses listed, such as 2, 500 or 1305, end as -5001.
INSTANTIATE_TEST_SUITE_P(
    Statuses, AReaderStatus,
    testing::Values(StatusCase{0, kNothing}, StatusCase{1, 1}, StatusCase{-1, -1},
                    StatusCase{1002, -1}, StatusCase{-6010, -5001}, StatusCase{-6011, -5001},
                    StatusCase{1003, -5000}, StatusCase{1101, -5000}, StatusCase{1100, -5002},
                    StatusCase{-6003, -6003}, StatusCase{-5002, -5002}, StatusCase{500, -5001},
                    StatusCase{2, -5001}, StatusCase{1000, -5001}, StatusCase{1305, -5001}));

TEST(AFileError, becomesTheFileCodeOfTheLastSystemError) {
    // Several errors share a code: 3 and 16 both give -6002. 8 and 14 leave the file range for -1,
    // and errors without a code of their own, such as 0, 87 or 9999, fall back to -6000.
    const struct {
        DWORD error;
        int code;
    } rows[] = {{2, -6001},   {3, -6002},   {16, -6002},  {21, -6003},  {26, -6003},  {5, -6004},
                {32, -6004},  {33, -6004},  {6, -6005},   {15, -6006},  {17, -6007},  {19, -6008},
                {29, -6009},  {30, -6010},  {38, -6011},  {25, -6012},  {131, -6012}, {132, -6012},
                {39, -6013},  {112, -6013}, {80, -6014},  {183, -6014}, {4, -6015},   {144, -6016},
                {145, -6016}, {67, -6017},  {161, -6017}, {206, -6017}, {267, -6017}, {8, -1},
                {14, -1},     {0, -6000},   {87, -6000},  {1, -6000},   {9999, -6000}};
    for (const auto& row : rows) {
        // The error travels through the thread's last-error value, not an argument, so nothing
        // that could change it may come between this line and the throw.
        SetLastError(row.error);
        EXPECT_EQ(row.code, Thrown([] { ThrowFileError(); })) << "error " << row.error;
    }
}

// A tag's status keeps every code of the readers' own vocabulary (1 and below)
// and turns the rest into damaged data, unlike a directory's status.
TEST(ATagStatus, keepsCodesUpToOneAndCallsTheRestDamaged) {
    const struct {
        int status;
        int thrown;
    } rows[] = {{1, 1},         {0, 0},     {-1, -1},     {-6011, -6011},
                {-5002, -5002}, {2, -5001}, {1003, -5001}};
    for (const auto& row : rows)
        EXPECT_EQ(row.thrown, Thrown([&] { ThrowTagStatus(row.status); })) << row.status;
}

TEST(AReaderCode, isDescribedByItsOwnMeaning) {
    // -6018 and -2 share the general text, so a code without a meaning of its own still gets a
    // string and not a null pointer. 1 and 1100 show that positive codes are described as a group.
    const struct {
        int code;
        const char* meaning;
    } rows[] = {{0, "the reader refused the file"},
                {-1, "out of memory or a system call failed"},
                {-5000, "a variant of the format the reader does not support"},
                {-5001, "damaged or inconsistent data"},
                {-5002, "not a file of the reader's kind"},
                {-6000, "file error"},
                {-6001, "file not found"},
                {-6011, "unexpected end of file"},
                {-6012, "seek failed"},
                {-6017, "bad path name"},
                {-6018, "reader failure"},
                {-2, "reader failure"},
                {1, "directory model status"},
                {1100, "directory model status"}};
    for (const auto& row : rows)
        EXPECT_STREQ(row.meaning, DescribeReaderCode(row.code)) << row.code;
}

} // namespace
