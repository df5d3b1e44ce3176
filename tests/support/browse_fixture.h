// A share directory that holds every case the folder browser must handle.
#ifndef ZAVI_TESTS_SUPPORT_BROWSE_FIXTURE_H_
#define ZAVI_TESTS_SUPPORT_BROWSE_FIXTURE_H_

#include <string>
#include <vector>

namespace zavi_test {

constexpr char kBrowseApi[] = "ZAVI.Core.Share.Browse";

// Number of folders in "many/".
constexpr int kManyFolders = 5000;

// Makes, in existing directory `share`:
//   a/b/c, a/b2          nested folders
//   .hidden/             a hidden folder
//   file.txt             a file
//   inside -> a          a symlink to a folder inside
//   deep -> a/b          the same, two levels down
//   etc -> /etc          a symlink out of the share
//   abs -> SHARE/a       an absolute symlink (not followed beneath)
//   up -> ..             a symlink to the share's parent
//   to_file -> file.txt  a symlink to a file
//   loop1 -> loop2 -> loop1, self -> self   symlink loops
//   dangling -> nowhere  a symlink to nothing
//   locked/inner         a folder without any permission (mode 0000)
//   many/                empty until MakeManyFolders
//   "with space", "café", "日本", "B"  names with spaces, UTF-8, capitals
//   "bad\xff", "cut\xc3", "a\\b"       bytes that are not UTF-8, a backslash
void MakeBrowseFixture(const std::string& share);

// Fills "many/" of the fixture with kManyFolders folders, f0000 to f4999.
void MakeManyFolders(const std::string& share);

// The folders that a listing of the share's top shows, in order, as names
// are shown (escaped).
std::vector<std::string> BrowseFixtureTop();

}  // namespace zavi_test

#endif  // ZAVI_TESTS_SUPPORT_BROWSE_FIXTURE_H_
