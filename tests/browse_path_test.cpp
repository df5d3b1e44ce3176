// The "path" of a browse request (browse/browse_path.h).
#include <string>

#include <gtest/gtest.h>

#include "browse/browse_path.h"

namespace {

// Splits a path into share and folders, dropping empty and "." parts.
TEST(BrowsePathTest, SplitsShareAndFolders) {
  zavi_browse::BrowsePath path;
  std::string message;
  ASSERT_EQ(zavi_browse::ParseBrowsePath("//photo/./a//b\\xff/", &path, &message), 0);
  EXPECT_EQ(path.share, "photo");
  // The four characters \xff become one raw byte here, while `shown` keeps them escaped.
  EXPECT_EQ(path.below, "a/b\xff");
  EXPECT_EQ(path.shown, "/photo/a/b\\xff");
  ASSERT_EQ(zavi_browse::ParseBrowsePath("/sh\\\\are", &path, &message), 0);
  EXPECT_EQ(path.share, "sh\\are");
  EXPECT_EQ(path.below, "");
  EXPECT_EQ(path.shown, "/sh\\\\are");
  // A ".." is refused even in the share's place.
  EXPECT_EQ(zavi_browse::ParseBrowsePath("/..", &path, &message),
            zavi_browse::kNoSuchFolder);
}

}  // namespace
