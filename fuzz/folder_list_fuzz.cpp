// Fuzzes folder lists from end to end: the conversions on every entry, then
// set through the real store in a state directory of its own, then get. The
// JSON library may throw on entries that are no objects; anything else is a
// finding: a crash, a sanitizer report, a converted entry out of shape, a
// stored file that is no valid configuration or differs from the converted
// list, a stored file changed by a refused set, a get that fails after a
// set that succeeded, or JSON text written that does not parse back to the
// value it was written from.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include <json/value.h>

#include "module/folder_record.h"
#include "module/mediaindexing-indexfolder.h"
#include "util/file_util.h"
#include "store/folder_list_check.h"
#include "util/json_text.h"
#include "platform/webapi.h"

// Log lines are not wanted by the thousand; the store's and the module's
// calls land here.
extern "C" void syslog(int, const char*, ...) {}

namespace {

// Aborts unless `types` lists media type names once each, in their order.
void CheckTypes(const Json::Value& types) {
  if (!types.isArray()) abort();
  size_t next = 0;
  for (const Json::Value& name : types) {
    while (next < 3 && name.asString() != MediaTypeNames[next]) ++next;
    if (next == 3) abort();
    ++next;
  }
}

void CheckConversions(const Json::Value& list) {
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    Json::Value entry = list[i];
    ToStoredEntry(entry);
    if (entry.isMember("types")) abort();
    for (const char* name : MediaTypeNames)
      if (!entry[name].isBool()) abort();
    ToWebEntry(entry);
    CheckTypes(entry["types"]);
    for (const char* name : MediaTypeNames)
      if (entry.isMember(name)) abort();
  }
}

// The state directory, removed when the run ends normally (a crash keeps
// it, beside the input that caused it).
std::string state_dir;
void RemoveStateDir() {
  std::error_code ignored;
  std::filesystem::remove_all(state_dir, ignored);
}

// A state directory on tmpfs where there is one (flushes cost nothing
// there, and it is memory: so it goes at exit), with one share and a first
// configuration.
std::string MakeStateDir() {
  std::string templ = access("/dev/shm", W_OK) == 0 ? "/dev/shm/zavi-fuzz.XXXXXX"
                                                    : "/tmp/zavi-fuzz.XXXXXX";
  if (mkdtemp(&templ[0]) == nullptr) abort();
  state_dir = templ;
  atexit(RemoveStateDir);
  setenv("ZAVI_STATE_DIR", templ.c_str(), 1);
  const std::string shares =
      "{\"photo\": {\"path\": \"" + templ + "\"}}";
  std::string error;
  if (zavi::WriteFileAtomically(templ, "shares.json", shares, 0644,
                                zavi::WriteMode::kReplace, &error) ==
      zavi::WriteResult::kFailed)
    abort();
  if (zavi::WriteFileAtomically(templ, "indexfolder.json", "[]\n", 0644,
                                zavi::WriteMode::kReplace, &error) ==
      zavi::WriteResult::kFailed)
    abort();
  return templ;
}

std::string ReadConf(const std::string& dir) {
  std::string text, error;
  int err = 0;
  if (!zavi::ReadFile(dir + "/indexfolder.json", &text, &error, &err)) abort();
  return text;
}

// Sets `folders` and checks what the store holds afterwards.
void CheckSet(const std::string& dir, const Json::Value& folders) {
  const std::string before = ReadConf(dir);
  ZAVI::APIRequest request;
  request.SetParam("folders", folders);
  ZAVI::APIResponse response;
  bool threw = false;
  try {
    Set(&request, &response);
  } catch (const Json::Exception&) {
    threw = true;
  }
  const std::string after = ReadConf(dir);
  if (threw || response.outcome() != ZAVI::APIResponse::Outcome::kSuccess) {
    if (after != before) abort();  // a refused set changed the file
    if (!threw && response.outcome() != ZAVI::APIResponse::Outcome::kError)
      abort();
    return;
  }
  Json::Value stored;
  std::string error;
  zavi::StoreRefusal why;
  if (!zavi::ParseJson(after, &stored, &error)) abort();
  if (!zavi::CheckFolderList(stored, &why)) abort();
  Json::Value converted = folders;
  for (Json::ArrayIndex i = 0; i < converted.size(); ++i)
    ToStoredEntry(converted[i]);
  if (stored != converted) abort();

  ZAVI::APIResponse got;
  Get(&request, &got);  // throws, and so is found, if the file breaks get
  if (got.outcome() != ZAVI::APIResponse::Outcome::kSuccess ||
      got.ReadData()["folders"].size() != stored.size())
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = MakeStateDir();
  const std::string text(reinterpret_cast<const char*>(data), size);
  Json::Value folders;
  std::string error;
  if (zavi::ParseJson(text, &folders, &error)) {
    // What the writer writes parses back to the same value.
    Json::Value back;
    if (!zavi::ParseJson(zavi::FormatJson(folders), &back, &error) || back != folders)
      abort();
    if (!zavi::ParseJson(zavi::FormatJsonIndented(folders), &back, &error) ||
        back != folders)
      abort();
  } else {
    folders = Json::Value(text);
  }
  try {
    CheckConversions(folders);
  } catch (const Json::Exception&) {
    // Entries that are no objects, or "types" elements that are no strings:
    // the JSON library decides, and it may refuse.
  }
  CheckSet(dir, folders);
  return 0;
}
