// The browser's page of a listing (browse/folder_listing.h): any order in,
// each page sorted out. The listing itself is in beneath_test, over the
// share fixture.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browse/folder_listing.h"

namespace {

TEST(PageOfTest, GivesEachPageSortedFromAnyOrder) {
  std::vector<std::string> all;
  for (int i = 0; i < 1000; ++i) all.push_back(std::to_string(i * 7919 % 1000));
  std::vector<std::string> sorted = all;
  std::sort(sorted.begin(), sorted.end());
  for (size_t offset : {0, 1, 499, 990, 999, 1000, 5000}) {
    for (size_t limit : {1, 10, 200, 1000}) {
      std::vector<std::string> names = all;
      const auto page = zavi_browse::PageOf(&names, offset, limit);
      const size_t end = std::min(sorted.size(), offset + limit);
      const std::vector<std::string> expected(
          sorted.begin() + std::min(offset, sorted.size()), sorted.begin() + end);
      EXPECT_EQ(page, expected) << offset << " " << limit;
    }
  }
}

}  // namespace
