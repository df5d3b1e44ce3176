// Splitting folder paths into share and rest, and joining paths.
#include <string>

#include <gtest/gtest.h>

#include "platform/mediaindex.h"

namespace {

// Two parameterised suites check how folder paths are split and joined, with each table row run as
// a test of its own. The split rows fix that one leading slash is dropped, that the share ends at
// the next slash, and that the rest follows unchanged. The join rows fix that slashes at the seam
// become one, while slashes elsewhere stay.
struct SplitCase {
  const char* path;
  const char* share;
  const char* rest;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, SplitsAtFirstComponent) {
  EXPECT_EQ(getShareName(GetParam().path), GetParam().share);
  EXPECT_EQ(getFolderPath(GetParam().path), GetParam().rest);
}

// "//x" loses one slash, so the share before the second is empty. "/a//b/" keeps "/b/", as the
// share takes just one slash with it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTest,
    ::testing::Values(SplitCase{"/photo/2024/trip", "photo", "2024/trip"},
                      SplitCase{"photo/2024", "photo", "2024"},
                      SplitCase{"/photo", "photo", ""},
                      SplitCase{"/photo/", "photo", ""},
                      SplitCase{"photo", "photo", ""},
                      SplitCase{"/", "", ""},
                      SplitCase{"", "", ""},
                      SplitCase{"//x", "", "x"},
                      SplitCase{"/a//b/", "a", "/b/"}));

struct JoinCase {
  const char* base;
  const char* tail;
  const char* joined;
};

class AppendPathTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(AppendPathTest, JoinsWithOneSlash) {
  EXPECT_EQ(appendPath(GetParam().base, GetParam().tail), GetParam().joined);
}

// An empty tail adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppendPathTest,
    ::testing::Values(JoinCase{"/vol/photo", "2024/trip", "/vol/photo/2024/trip"},
                      JoinCase{"/vol/photo/", "2024", "/vol/photo/2024"},
                      JoinCase{"/vol/photo", "/2024", "/vol/photo/2024"},
                      JoinCase{"/vol/photo//", "//2024", "/vol/photo/2024"},
                      JoinCase{"/vol/photo", "", "/vol/photo"},
                      JoinCase{"/vol/photo/", "", "/vol/photo/"},
                      JoinCase{"/", "a", "/a"},
                      JoinCase{"/vol", "a/b/", "/vol/a/b/"}));

}  // namespace
