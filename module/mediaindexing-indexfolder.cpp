// API "ZAVI.Core.MediaIndexing.IndexFolder" version 1: the "get" and "set"
// handlers and the method table through which the host finds them.
#include "module/mediaindexing-indexfolder.h"

#include <sys/stat.h>
#include <syslog.h>

#include <string>
#include <utility>

#include "module/folder_record.h"
#include "module/share_record_ref.h"
#include "platform/mediaindex.h"

namespace {

constexpr int kErrorSetFailed = 2800;
constexpr int kErrorInvalidParameter = 2801;

// This file's name, without the directories of the build, for log lines.
constexpr const char* kFile = __FILE_NAME__;

// True when `below_share` climbs above the share's directory: a ".."
// component with no component left to undo ("../x", "a/../../x"; not
// "a/../b"). Such a folder is reported missing without asking the file
// system, which would look outside the share.
bool LeavesShare(const std::string& below_share) {
  size_t depth = 0;  // components below the share's directory
  size_t start = 0;
  while (start <= below_share.size()) {
    size_t end = below_share.find('/', start);
    if (end == std::string::npos) end = below_share.size();
    const size_t length = end - start;
    if (length == 2 && below_share.compare(start, 2, "..") == 0) {
      if (depth == 0) return true;
      --depth;
    } else if (length != 0 &&
               !(length == 1 && below_share[start] == '.')) {
      ++depth;
    }
    start = end + 1;
  }
  return false;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

void Get(ZAVI::APIRequest* /*request*/, ZAVI::APIResponse* response) {
  static constexpr char kPath[] = "path";
  static constexpr char kExist[] = "exist";
  Json::Value reply(Json::objectValue);
  if (!IsIndexFolderConfExist()) WriteDefaultConf();
  Json::Value folders = IndexFolderConfOpen();
  for (Json::ArrayIndex i = 0; i < folders.size(); ++i) {
    Json::Value& entry = folders[i];
    ToWebEntry(entry);
    const Json::Value* path_member = entry.find(kPath, kPath + sizeof kPath - 1);
    if (path_member == nullptr) continue;
    std::string path = path_member->asString();
    const std::string share = getShareName(path);
    ShareRecordRef record;
    bool exist = false;
    if (record.Get(share.c_str())) {
      std::string below = getFolderPath(std::move(path));
      exist = !LeavesShare(below) &&
              Exists(appendPath(record.get()->path, std::move(below)));
    }
    *entry.demand(kExist, kExist + sizeof kExist - 1) = exist;
  }
  reply["folders"] = std::move(folders);
  response->SetSuccess(reply);
}

void Set(ZAVI::APIRequest* request, ZAVI::APIResponse* response) {
  if (!request->HasParam("folders")) {
    syslog(LOG_ERR, "%s:%d Invalid parameter", kFile, __LINE__);
    response->SetError(kErrorInvalidParameter, Json::Value());
    return;
  }
  Json::Value folders = request->GetParam("folders", Json::Value());
  for (Json::ArrayIndex i = 0; i < folders.size(); ++i)
    ToStoredEntry(folders[i]);
  IndexFolderAction action;
  if (action.onApply(folders)) {
    response->SetSuccess(Json::Value());
    return;
  }
  syslog(LOG_ERR, "%s:%d Fail to set index folder config", kFile, __LINE__);
  response->SetError(kErrorSetFailed, Json::Value());
}

extern "C" {

const APIMethodEntry grgTable[] = {
    {"ZAVI.Core.MediaIndexing.IndexFolder", 1, "get", Get},
    {"ZAVI.Core.MediaIndexing.IndexFolder", 1, "set", Set},
    {nullptr, 0, nullptr, nullptr},
};

const APIMethodEntry* GetAPITable() { return grgTable; }

}  // extern "C"
