// The contract floors of get and set.
#include "bench/floors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include <json/reader.h>
#include <json/writer.h>

#include "util/file_util.h"
#include "util/json_text.h"

namespace zavi_bench {
namespace {

// Does the work of a get and a set with JsonCpp trees, as a baseline for the module's times. A get
// goes from the stored file through a rewritten tree to reply text; a set goes from the request
// body through a rewritten and checked tree to a flushed file. Both rewrite the entries in place,
// and a failed step aborts through Check.
constexpr const char* kTypes[] = {"photo", "music", "video"};

// JsonCpp's strict reader.
bool ParseWithJsonCpp(const std::string& text, Json::Value* value) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  // Must follow strictMode, which turns this setting on and would refuse a root that is neither
  // array nor object.
  builder["strictRoot"] = false;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), value, &errors);
}

// JsonCpp's writer: one line, or indented with "name": value as stored.
std::string WriteWithJsonCpp(const Json::Value& value, const char* indentation) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = indentation;
  builder["emitUTF8"] = true;
  // This gives "name": value in the indented form. It stays off for the one-line form, where it
  // would put a space after each colon.
  builder["enableYAMLCompatibility"] = *indentation != '\0';
  return Json::writeString(builder, value);
}

std::string_view StringOf(const Json::Value& value) {
  const char* begin = nullptr;
  const char* end = nullptr;
  // A value that is not a string gives an empty view. Otherwise the view borrows the value's own
  // bytes and lasts only while that value is unchanged.
  if (!value.getString(&begin, &end)) return {};
  return std::string_view(begin, static_cast<size_t>(end - begin));
}

}  // namespace

GetFloor::GetFloor(const BenchState& bench)
    : list_path_(bench.dir() + "/indexfolder.json"), shares_(ReadShares(bench.dir())) {}

std::string GetFloor::Run() {
  std::string text, error, joined;
  int err = 0;
  Json::Value folders;
  Check(zavi::ReadFile(list_path_, &text, &error, &err) &&
            ParseWithJsonCpp(text, &folders),
        "floor read");
  for (Json::Value& entry : folders) {
    Json::Value types(Json::arrayValue);
    for (const char* name : kTypes) {
      const Json::Value* flag = entry.find(name, name + strlen(name));
      if (flag == nullptr) continue;
      // The flag points into the entry, so it is read before removeMember frees it.
      if (flag->asBool()) types.append(name);
      entry.removeMember(name);
    }
    entry["types"] = std::move(types);
    static constexpr char kPath[] = "path";
    const Json::Value* path = entry.find(kPath, kPath + sizeof kPath - 1);
    if (path != nullptr)
      entry["exist"] = FolderExists(shares_, StringOf(*path), &joined);
  }
  Json::Value reply(Json::objectValue);
  reply["data"]["folders"] = std::move(folders);
  reply["ok"] = true;
  return WriteWithJsonCpp(reply, "") + "\n";
}

SetFloor::SetFloor(const BenchState& bench) : dir_(bench.dir()) {}

void SetFloor::Run(const std::string& body) {
  Json::Value call;
  Check(ParseWithJsonCpp(body, &call), "floor parse");
  Json::Value& folders = call["params"]["folders"];
  // Drops the views into the previous call's tree but keeps the vectors' capacity for this one.
  folders_.Clear();
  folders_.Reserve(folders.size());
  for (Json::Value& entry : folders) {
    entry["default"] = false;
    // All three flags are written first, so a type missing from "types" is stored as false:
    // ["music"] gives photo false, music true, video false.
    for (const char* name : kTypes) entry[name] = false;
    for (const Json::Value& type : entry["types"]) entry[type.asString()] = true;
    entry.removeMember("types");
    const std::string_view path = StringOf(entry["path"]);
    Check(PathAllowed(path), "floor path");
    // Only a view is kept, so the tree must stay alive and its paths unchanged until Twice has
    // run.
    folders_.Add(path);
  }
  Check(!folders_.Twice(), "floor: a folder twice");
  const std::string text = WriteWithJsonCpp(folders, "  ") + "\n";
  WriteDurably(dir_, "floor.json", text.data(), text.size());
}

std::string SetBody(const BenchState& bench) {
  Json::Value call(Json::objectValue);
  call["api"] = "ZAVI.Core.MediaIndexing.IndexFolder";
  call["version"] = 1;
  call["method"] = "set";
  call["params"]["folders"] = bench.web_list();
  return zavi::FormatJson(call);
}

void WriteDurably(const std::string& dir, const std::string& name,
                  const char* text, size_t size) {
  // The temporary file shares the target's directory, so the rename stays within one file system
  // and replaces the old file in one step.
  const std::string temp = dir + "/." + name + ".tmp";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // The order counts: the data is flushed before the rename, so the final name does not come to
  // stand for unflushed contents. A short write also fails the check.
  Check(fd >= 0 && write(fd, text, size) == ssize_t(size) && fsync(fd) == 0 &&
            close(fd) == 0 && rename(temp.c_str(), (dir + "/" + name).c_str()) == 0,
        "durable write");
  // The rename changes the directory, not the file, so it needs a flush of its own to last through
  // a crash.
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  Check(dir_fd >= 0 && fsync(dir_fd) == 0 && close(dir_fd) == 0, "directory flush");
}

}  // namespace zavi_bench
