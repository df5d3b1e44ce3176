// media-index-sync against the real MiniDLNA: the list and the share table
// set through `webapi-host serve`, the sync running with --watch, and
// MiniDLNA's own database (files.db, table DETAILS) holding exactly the
// files of the listed folders, for the listed types, as the list changes.
// minidlnad announces itself by multicast, so it runs only inside a network
// namespace of its own (unshare --net, loopback up), as this test's child,
// confined by `media-index-sync confine` as installed. A plain UPnP client
// (tests/support/upnp_browse.py) browses it from object "0" down, in that
// network namespace.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/served_host_test.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_media.h"
#include "util/json_text.h"

namespace {

using zavi_test::ParseJsonOrFail;
using zavi_test::RunningProcess;
using zavi_test::WriteText;
using Files = std::set<std::string>;  // "PATH MIME"

// How long a scan or a run may take on a loaded machine.
constexpr auto kPatience = std::chrono::seconds(60);

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size()))
    ++count;
  return count;
}

std::string ReadIfAny(const std::string& path) {
  return zavi_test::Exists(path) ? zavi_test::ReadText(path) : "";
}

ino_t InodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Waits until `done()` holds, for at most kPatience.
template <typename Condition>
bool WaitUntil(Condition done) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

class MiniDlnaSyncTest : public zavi_test::ServedHostTest {
 protected:
  void SetUp() override {
    ServedHostTest::SetUp();
    Start();
    work_ = std::make_unique<zavi_test::TempDir>();
    zavi_test::MakeDirs(*work_ / "db");
    zavi_test::MakeDirs(*work_ / "log");
    photo_ = AddShare("photo");
    music_ = AddShare("music");
    video_ = AddShare("video");
    MakeFolder(photo_ + "/mixed", {"pic.jpg", "song.wav"});
    MakeFolder(music_ + "/album", {"song.wav", "cover.jpg"});
    MakeFolder(music_ + "/other", {"other.wav"});
    MakeFolder(video_ + "/both", {"clip.avi", "pic.jpg", "song.wav"});
    MakeFolder(photo_ + "/line\nbreak", {"pic.jpg"});
    MakeFolder(*work_ / "outside", {"secret.jpg", "secret.wav"});
    ASSERT_EQ(symlink((*work_ / "outside").c_str(), (photo_ + "/escape").c_str()), 0);
    // Everything but media_dir= is the base's: MiniDLNA's files in the
    // test's directory, no inotify (a change comes only by a restart), and
    // a log line when a scan is done.
    WriteText(*work_ / "base.conf",
              "# MiniDLNA for the test\n"
              "media_dir=/srv/replaced\n"
              "port=8200\n"
              "network_interface=lo\n"
              "db_dir=" + *work_ / "db" + "\n"
              "log_dir=" + *work_ / "log" + "\n"
              "log_level=general,artwork,database,inotify,metadata,http,ssdp,"
              "tivo=warn,scanner=debug,inotify=info\n"
              "inotify=no\n"
              "friendly_name=zavi test");
  }

  void TearDown() override {
    if (minidlna_) minidlna_->Stop(SIGTERM);
    if (sync_) {
      EXPECT_EQ(sync_->Stop(SIGTERM), 0) << sync_->err();
    }
    ServedHostTest::TearDown();
  }

  static void MakeFolder(const std::string& dir,
                         std::initializer_list<const char*> files) {
    zavi_test::MakeDirs(dir);
    for (const std::string name : files) {
      const std::string ext = name.substr(name.rfind('.'));
      WriteText(dir + "/" + name, ext == ".jpg"   ? zavi_test::TinyJpeg()
                                  : ext == ".wav" ? zavi_test::TinyWav()
                                                  : zavi_test::TinyAvi());
    }
  }

  void SetList(const std::string& folders_json) {
    Json::Value body(Json::objectValue);
    body["api"] = zavi_test::kApi;
    body["version"] = 1;
    body["method"] = "set";
    body["params"]["folders"] = ParseJsonOrFail(folders_json);
    const Json::Value reply = Expect(
        client_->Post("/webapi", Auth(), zavi::FormatJson(body),
                      "application/json"),
        200);
    ASSERT_EQ(reply["ok"], true) << zavi::FormatJson(reply);
  }

  void StartSync() {
    sync_ = std::make_unique<RunningProcess>(std::vector<std::string>{
        ZAVI_SYNC_PATH, "minidlna", "--state", StatePath(), "--base",
        *work_ / "base.conf", "--output", Output(), "--watch", "--reload",
        "echo reload >>'" + *work_ / "reloads" + "'"});
  }

  // (Re)starts minidlnad on the output, as Debian's unit does (-r), and
  // waits until its scan is done.
  void RestartMiniDlna() {
    if (minidlna_) {
      ASSERT_EQ(minidlna_->Stop(SIGTERM), 0) << minidlna_->err();
    }
    const std::string log = *work_ / "log/minidlna.log";
    const size_t scans = CountOf(ReadIfAny(log), "Initial file scan completed");
    std::vector<std::string> argv = {"/usr/bin/unshare", "--net"};
    if (geteuid() != 0) argv.push_back("--map-root-user");
    argv.insert(argv.end(),
                {"sh", "-c",
                 "ip link set lo up && exec \"$1\" confine -- minidlnad -f \"$2\" "
                 "-P \"$3\" -S -r 1>&2",
                 "sh", ZAVI_SYNC_PATH, Output(), *work_ / "minidlna.pid"});
    minidlna_ = std::make_unique<RunningProcess>(argv);
    ASSERT_TRUE(WaitUntil([&] {
      return CountOf(ReadIfAny(log), "Initial file scan completed") > scans;
    })) << "no scan finished; minidlnad said:\n"
        << minidlna_->err() << ReadIfAny(log);
  }

  // The status file's inode: each run writes it anew.
  ino_t StatusInode() const { return InodeOf(StatePath() + "/media-sync.json"); }

  // Waits for the sync's next reload and the status file of its run (not
  // `status_before`), then restarts minidlnad as the reload asks: minidlnad
  // stays this test's own child.
  void FollowReload(ino_t status_before) {
    ASSERT_TRUE(WaitUntil([&] {
      return Reloads() > reloads_seen_ && StatusInode() != status_before;
    })) << "no reload; the sync said:\n" << sync_->err();
    reloads_seen_ = Reloads();
    RestartMiniDlna();
  }

  size_t Reloads() const { return CountOf(ReadIfAny(*work_ / "reloads"), "reload"); }

  // Every file in MiniDLNA's database: "PATH MIME".
  Files Indexed() const {
    const zavi_test::ProcessResult result = zavi_test::RunProcess(
        {"/usr/bin/sqlite3", "-readonly", *work_ / "db/files.db",
         "SELECT PATH || ' ' || MIME FROM DETAILS WHERE MIME IS NOT NULL"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    Files files;
    size_t start = 0;
    while (start < result.out.size()) {
      const size_t end = result.out.find('\n', start);
      files.insert(result.out.substr(start, end - start));
      start = end == std::string::npos ? result.out.size() : end + 1;
    }
    return files;
  }

  // What a UPnP client reaches: upnp_browse.py run in minidlnad's network
  // namespace, object numbers up to `probe` tried on /MediaItems/,
  // /Resized/ and /Thumbnails/.
  Json::Value Browse(int probe) const {
    const zavi_test::ProcessResult result = zavi_test::RunProcess(
        {"/usr/bin/nsenter", "--net=/proc/" + std::to_string(minidlna_->pid()) + "/ns/net",
         "/usr/bin/python3", ZAVI_UPNP_BROWSE, "http://127.0.0.1:8200",
         std::to_string(probe)});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return ParseJsonOrFail(result.out);
  }

  Json::Value Status() const {
    return ParseJsonOrFail(zavi_test::ReadText(StatePath() + "/media-sync.json"));
  }

  // {entry: reason} of the status file.
  std::map<int, std::string> LeftOut() const {
    std::map<int, std::string> reasons;
    const Json::Value status = Status();
    for (const Json::Value& item : status["left_out"])
      reasons[item["entry"].asInt()] = item["reason"].asString();
    return reasons;
  }

  std::string Output() const { return *work_ / "minidlna.conf"; }

  std::unique_ptr<zavi_test::TempDir> work_;
  std::string photo_, music_, video_;
  std::unique_ptr<RunningProcess> sync_, minidlna_;
  size_t reloads_seen_ = 0;
};

TEST_F(MiniDlnaSyncTest, MiniDlnaIndexesExactlyTheListedFoldersAsTheListChanges) {
  const std::string first = R"([
    {"path": "/photo/mixed", "types": ["photo"]},
    {"path": "/music/album", "types": ["music"]},
    {"path": "/video/both", "types": ["video", "photo"]},
    {"path": "/nope/x", "types": ["photo"]},
    {"path": "/photo/missing", "types": ["photo"]},
    {"path": "/photo/line\nbreak", "types": ["photo"]},
    {"path": "/photo/escape", "types": ["photo", "music"]},
    {"path": "/photo", "types": []}
  ])";
  SetList(first);
  StartSync();
  FollowReload(0);
  EXPECT_EQ(Indexed(), (Files{photo_ + "/mixed/pic.jpg image/jpeg",
                              music_ + "/album/song.wav audio/x-wav",
                              video_ + "/both/clip.avi video/x-msvideo",
                              video_ + "/both/pic.jpg image/jpeg"}));
  EXPECT_EQ(LeftOut(), (std::map<int, std::string>{{3, "unknown-share"},
                                                   {4, "missing"},
                                                   {5, "unholdable-path"},
                                                   {6, "leaves-share"},
                                                   {7, "no-type"}}));
  const std::string config = zavi_test::ReadText(Output());
  EXPECT_THAT(config, ::testing::HasSubstr("\nmedia_dir=PV," + video_ + "/both\n"));
  EXPECT_THAT(config, ::testing::Not(::testing::HasSubstr("/srv/replaced")));
  EXPECT_THAT(config, ::testing::EndsWith("\nfriendly_name=zavi test\n"));
  const Json::Value status = Status();
  EXPECT_EQ(status["output"], Output());
  EXPECT_EQ(status["reload"]["ran"], true);
  EXPECT_EQ(status["reload"]["exit_status"], 0);
  EXPECT_THAT(sync_->err(),
              ::testing::HasSubstr("entry 5 \"/photo/line\\x0abreak\" left out"));

  // The same list again: the store writes the file anew and the sync runs,
  // but the output stays as it is and MiniDLNA is not reloaded.
  const std::string status_file = StatePath() + "/media-sync.json";
  const ino_t status_before = InodeOf(status_file);
  const ino_t output_before = InodeOf(Output());
  SetList(first);
  ASSERT_TRUE(WaitUntil([&] { return InodeOf(status_file) != status_before; }));
  EXPECT_EQ(InodeOf(Output()), output_before);
  EXPECT_EQ(Status()["written"], false);
  EXPECT_EQ(Status()["reload"]["ran"], false);
  EXPECT_EQ(Reloads(), reloads_seen_);

  // One folder removed, one added, one type changed.
  ino_t before = StatusInode();
  SetList(R"([
    {"path": "/photo/mixed", "types": ["photo", "music"]},
    {"path": "/video/both", "types": ["video", "photo"]},
    {"path": "/music/other", "types": ["music"]}
  ])");
  FollowReload(before);
  EXPECT_EQ(Indexed(), (Files{photo_ + "/mixed/pic.jpg image/jpeg",
                              photo_ + "/mixed/song.wav audio/x-wav",
                              music_ + "/other/other.wav audio/x-wav",
                              video_ + "/both/clip.avi video/x-msvideo",
                              video_ + "/both/pic.jpg image/jpeg"}));
  EXPECT_TRUE(LeftOut().empty());

  // The share table changes too: a share that goes takes its folders along.
  before = StatusInode();
  zavi_test::WriteText(SharesFile(),
                       "{\"photo\": {\"path\": \"" + photo_ +
                           "\"}, \"video\": {\"path\": \"" + video_ + "\"}}");
  FollowReload(before);
  EXPECT_EQ(Indexed(), (Files{photo_ + "/mixed/pic.jpg image/jpeg",
                              photo_ + "/mixed/song.wav audio/x-wav",
                              video_ + "/both/clip.avi video/x-msvideo",
                              video_ + "/both/pic.jpg image/jpeg"}));
  EXPECT_EQ(LeftOut(), (std::map<int, std::string>{{2, "unknown-share"}}));
}

// The number of a /MediaItems/N... URL, or -1.
int ItemNumber(const std::string& url) {
  const size_t at = url.find("/MediaItems/");
  return at == std::string::npos ? -1 : atoi(url.c_str() + at + 12);
}

// Every case of what MiniDLNA could be made to publish beyond the list, by
// names and by links, browsed by a UPnP client: it reaches exactly the
// listed folders' files of the ticked types, every answer is XML, and the
// status file names what was left out.
TEST_F(MiniDlnaSyncTest, UpnpClientReachesExactlyTheListedFolders) {
  // Inotify on: a file added to a listed folder must still be seen.
  std::string base = zavi_test::ReadText(*work_ / "base.conf");
  base.replace(base.find("inotify=no"), 10, "inotify=yes");
  WriteText(*work_ / "base.conf", base);

  MakeFolder(photo_ + "/a", {"pic.jpg", "song.wav", "clip.avi"});
  MakeFolder(photo_ + "/a2", {"secret.jpg", "secret.wav"});
  MakeFolder(photo_ + "/private", {"secret.jpg"});
  MakeFolder(music_ + "/private", {"secret.wav"});
  // Links inside the listed folder: to a sibling whose name starts with
  // its own, to an unlisted folder of the same share, of another share,
  // outside every share, and to its parent, which holds the other listed
  // folders (to be reached there with other types).
  for (const auto& [name, target] : std::map<std::string, std::string>{
           {"/sibling", photo_ + "/a2"}, {"/same", "../private"},
           {"/other", music_ + "/private"}, {"/outside", *work_ / "outside"},
           {"/up", ".."}})
    ASSERT_EQ(symlink(target.c_str(), (photo_ + "/a" + name).c_str()), 0) << name;
  MakeFolder(photo_ + "/c,d", {"pic.jpg", "song.wav", "clip.avi"});
  MakeFolder(photo_ + "/x&y", {"pic.jpg"});
  MakeFolder(photo_ + "/p<q", {"pic.jpg"});
  // A folder whose media_dir= value is 200 bytes or more, below a parent
  // whose value would be exactly the 199 bytes MiniDLNA keeps: the cut path.
  const std::string parent =
      photo_ + "/" + std::string(199 - 2 - photo_.size() - 1, 'p');
  ASSERT_EQ(std::string("P," + parent).size(), 199u);
  MakeFolder(parent, {"secret.jpg"});
  MakeFolder(parent + "/deep", {"pic.jpg"});

  const std::string long_path = parent.substr(photo_.size()) + "/deep";
  SetList(R"([
    {"path": "/photo/a", "types": ["photo", "music"]},
    {"path": "/photo/c,d", "types": ["photo", "music", "video"]},
    {"path": "/photo/x&y", "types": ["photo"]},
    {"path": "/photo/p<q", "types": ["photo"]},
    {"path": "/photo)" + long_path + R"(", "types": ["photo"]}
  ])");
  StartSync();
  FollowReload(0);
  const std::string config = zavi_test::ReadText(Output());
  EXPECT_THAT(config, ::testing::HasSubstr("\nmedia_dir=AVP," + photo_ + "/c,d\n"));
  EXPECT_THAT(config, ::testing::HasSubstr("\nmedia_dir=P," + photo_ + "/x&amp;amp;y\n"));

  // MiniDLNA's database: the listed files, the folders at their aliases.
  EXPECT_EQ(Indexed(), (Files{photo_ + "/a/pic.jpg image/jpeg",
                              photo_ + "/a/song.wav audio/x-wav",
                              photo_ + "/c,d/pic.jpg image/jpeg",
                              photo_ + "/c,d/song.wav audio/x-wav",
                              photo_ + "/c,d/clip.avi video/x-msvideo",
                              photo_ + "/x&amp;amp;y/pic.jpg image/jpeg",
                              photo_ + "/p&amp;lt;q/pic.jpg image/jpeg"}));
  EXPECT_EQ(LeftOut(), (std::map<int, std::string>{{4, "unholdable-path"}}));
  EXPECT_EQ(Status()["written"], true);

  // The client: every answer XML, the folders under their real names, each
  // item one of the listed files, each URL served, and nothing served by
  // number that the client was not shown.
  const Json::Value seen = Browse(400);
  EXPECT_EQ(seen["bad_xml"].size(), 0u) << zavi::FormatJson(seen["bad_xml"]);
  std::set<std::string> folders, items, numbers_shown;
  for (const Json::Value& path : seen["containers"])
    if (path.size() == 2 && path[0] == "Browse Folders") folders.insert(path[1].asString());
  EXPECT_EQ(folders, (std::set<std::string>{"a", "c,d", "x&y", "p<q"}));
  for (const Json::Value& item : seen["items"]) {
    const Json::Value& parents = item["parent_titles"];
    if (parents.size() == 2 && parents[0] == "Browse Folders")
      items.insert(parents[1].asString() + "/" + item["title"].asString());
    EXPECT_THAT(item["title"].asString(), ::testing::Not(::testing::HasSubstr("secret")));
    for (const std::string& url : item["urls"].getMemberNames()) {
      EXPECT_EQ(item["urls"][url], 200) << url;
      if (ItemNumber(url) >= 0) numbers_shown.insert(std::to_string(ItemNumber(url)));
    }
  }
  EXPECT_EQ(items, (std::set<std::string>{"a/pic", "a/song", "c,d/pic", "c,d/song",
                                          "c,d/clip", "x&y/pic", "p<q/pic"}));
  EXPECT_EQ(numbers_shown.size(), 7u);
  for (const std::string& url : seen["probed"].getMemberNames()) {
    const size_t slash = url.find('/', 1);
    EXPECT_EQ(numbers_shown.count(std::to_string(atoi(url.c_str() + slash + 1))), 1u)
        << url << " serves an object the client was not shown";
  }

  // A new file in a listed folder is seen (inotify through the namespace),
  // once MiniDLNA watches the folders, some time after its scan.
  ASSERT_TRUE(WaitUntil([&] {
    return CountOf(ReadIfAny(*work_ / "log/minidlna.log"), "Added watch to " + photo_ + "/a ") > 0;
  })) << ReadIfAny(*work_ / "log/minidlna.log");
  MakeFolder(photo_ + "/a", {"new.jpg"});
  EXPECT_TRUE(WaitUntil([&] {
    return Indexed().count(photo_ + "/a/new.jpg image/jpeg") == 1;
  })) << ReadIfAny(*work_ / "log/minidlna.log");
}

}  // namespace
