/*
 * Checks how a path is cut to its parent folder, using a table of path and expected parent that
 * feeds one comparison.
 */
#include <gtest/gtest.h>

#include "module/host/FileHelper.h"

namespace {

struct ParentCase {
    const char* path;
    const char* parent;
};

class ParentPathTest : public ::testing::TestWithParam<ParentCase> {};

TEST_P(ParentPathTest, ParentIsTheFolderPartWithoutTrailingSeparator) {
    EXPECT_STREQ(GetParam().parent, CFileHelper::GetParentPathName(GetParam().path));
}

// Both slash and backslash separate. A trailing separator is dropped before the last name is cut,
// a doubled one goes whole ("/a//b.jpg" gives "/a"), and the root stays "/".
INSTANTIATE_TEST_SUITE_P(
    Paths, ParentPathTest,
    ::testing::Values(ParentCase{"/home/u/Pictures/Library", "/home/u/Pictures"},
                      ParentCase{"/home/u/Pictures/Library/", "/home/u/Pictures"},
                      ParentCase{"R\\Library\\2004\\05\\a.jpg", "R\\Library\\2004\\05"},
                      ParentCase{"R\\Library", "R"}, ParentCase{"/a//b.jpg", "/a"},
                      ParentCase{"/photo.jpg", "/"}, ParentCase{"photo.jpg", ""},
                      ParentCase{"", ""}, ParentCase{"/", "/"}));

} // namespace
