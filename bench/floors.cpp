// The floors of get and set.
#include "bench/floors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include <json/reader.h>
#include <json/writer.h>

#include "util/file_util.h"
#include "util/json_text.h"

namespace zavi_bench {
namespace {

// JsonCpp's strict reader.
bool ParseWithJsonCpp(const std::string& text, Json::Value* value) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  // Must follow strictMode, which turns strictRoot on; with it off, a root that is neither array
  // nor object parses too.
  builder["strictRoot"] = false;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), value, &errors);
}

// An empty indentation gives one line; emitUTF8 keeps non-ASCII characters instead of writing them
// as escapes.
std::string WriteWithJsonCpp(const Json::Value& value, const char* indentation) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = indentation;
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

}  // namespace

void GetFloor(const BenchState& bench) {
  std::string text, error;
  int err = 0;
  Json::Value folders;
  Check(zavi::ReadFile(bench.dir() + "/indexfolder.json", &text, &error, &err) &&
            ParseWithJsonCpp(text, &folders),
        "floor read");
  int found = 0;
  for (const std::string& path : bench.full_paths()) {
    struct stat st;
    found += stat(path.c_str(), &st) == 0;
  }
  // Fails unless the file holds as many entries as the bench, so after a set of a shorter list
  // Use() must run first.
  Check(found == bench.size() && static_cast<int>(folders.size()) == found,
        "floor stat");
  const std::string reply = WriteWithJsonCpp(folders, "");
  Check(reply.size() > text.size() / 4, "floor write");
}

void SetFloor(const BenchState& bench, const std::string& body) {
  Json::Value call;
  Check(ParseWithJsonCpp(body, &call), "floor parse");
  const std::string text = WriteWithJsonCpp(call["params"]["folders"], "  ");
  // In the target's own directory, so the rename stays within one file system and replaces
  // floor.json in one step; indexfolder.json is untouched.
  const std::string temp = bench.dir() + "/.floor.json.tmp";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // The order matters: the data is flushed before the rename gives it its final name. A short
  // write fails the check.
  Check(fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size()) &&
            fsync(fd) == 0 && close(fd) == 0 &&
            rename(temp.c_str(), (bench.dir() + "/floor.json").c_str()) == 0,
        "floor write");
  // The rename changes the directory, which needs its own fsync to survive a crash.
  const int dir = open(bench.dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  Check(dir >= 0 && fsync(dir) == 0 && close(dir) == 0, "floor directory flush");
}

std::string SetBody(const BenchState& bench) {
  Json::Value call(Json::objectValue);
  call["api"] = "ZAVI.Core.MediaIndexing.IndexFolder";
  call["version"] = 1;
  call["method"] = "set";
  call["params"]["folders"] = bench.web_list();
  return zavi::FormatJson(call);
}

}  // namespace zavi_bench
