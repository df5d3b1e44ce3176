// API "ZAVI.Core.MediaIndexing.Sync" version 1: "status", what the media
// sync did last, and "check", which folders the sync could not hand on
// whatever the disk holds, for the settings page.
#include "mediasync/media-sync-status.h"

#include <syslog.h>

#include <string>

#include "mediasync/config_line.h"
#include "mediasync/media_dir.h"
#include "mediasync/share_table.h"
#include "mediasync/sync_status.h"
#include "platform/mediaindex.h"
#include "module_support/module_error.h"
#include "util/folder_path.h"

namespace {

constexpr int kStatusUnreadable = 3201;
constexpr int kBadCheckParam = 3202;
constexpr Json::ArrayIndex kMostChecked = 100000;

bool Has(const Json::Value& types, const char* type) {
  for (const Json::Value& t : types)
    if (t.isString() && t.asString() == type) return true;
  return false;
}

// MiniDLNA's letters for an entry's "types" (the page's form) or its
// "photo", "music" and "video" members (the stored form); "" for all three
// and for none (the shortest line either way).
std::string LettersOf(const Json::Value& entry) {
  const Json::Value types = entry.get("types", Json::Value());
  const auto on = [&](const char* type) {
    return types.isArray() ? Has(types, type)
                           : entry.get(type, false).isBool() &&
                                 entry.get(type, false).asBool();
  };
  std::string letters;
  if (on("photo")) letters += 'P';
  if (on("music")) letters += 'A';
  if (on("video")) letters += 'V';
  return letters.size() == 3 ? "" : letters;
}

// Why the sync could not hand on folder `path` of an entry with `letters`,
// judged from the path alone: the path the sync would write is the share's
// directory and the rest; with the share unknown, the rest alone, which is
// only shorter. "" when nothing stands in the way. The share's directory is
// taken as the share table writes it; the sync writes the path the kernel
// resolved, so for a share reached through a symbolic link the two lengths
// can differ, and the sync's own status has the last word.
std::string ProblemOf(const std::string& path, const std::string& letters,
                      const zavi_sync::ShareDirs& shares) {
  const auto share = shares.find(getShareName(path));
  zavi_sync::MediaDir dir;
  dir.types = letters;
  if (share != shares.end()) {
    dir.path = share->second;
    while (dir.path.size() > 1 && dir.path.back() == '/') dir.path.pop_back();
    if (dir.path == "/") dir.path.clear();
  }
  // A path that climbs out of its share is the store's to refuse, and the
  // sync never hands it on: there is no line to judge.
  std::string below;
  if (!zavi::NormalBelow(getFolderPath(path), &below)) return "";
  if (!below.empty() || dir.path.empty()) dir.path += "/" + below;
  return zavi_sync::HoldProblem(dir.path, dir.types);
}

}  // namespace

void Status(ZAVI::APIRequest* /*request*/, ZAVI::APIResponse* response) {
  Json::Value status;
  std::string error;
  switch (zavi_sync::ReadStatus(&status, &error)) {
    case zavi_sync::StatusRead::kRead:
      return response->SetSuccess(status);
    case zavi_sync::StatusRead::kAbsent:
      // Json::Value() alone would be null; the type is given so that the answer is an object here
      // too.
      return response->SetSuccess(Json::Value(Json::objectValue));
    case zavi_sync::StatusRead::kFailed:
      break;
  }
  // The details stay in the log; the caller gets a general message.
  syslog(LOG_ERR, "media sync status: %s", error.c_str());
  Json::Value data(Json::objectValue);
  data["message"] =
      "the media sync's status cannot be read (the server's log says why)";
  response->SetError(kStatusUnreadable, data);
}

void Check(ZAVI::APIRequest* request, ZAVI::APIResponse* response) {
  const Json::Value folders = request->GetParam("folders", Json::Value());
  if (!folders.isArray() || folders.size() > kMostChecked) {
    return zavi::FailWithMessage(
        response, __FILE_NAME__, __LINE__, kBadCheckParam,
        "\"folders\" must be a list of at most " +
            std::to_string(kMostChecked) + " paths or folder entries");
  }
  zavi_sync::ShareDirs shares;
  std::string error;
  if (!zavi_sync::ReadShareTable(&shares, &error)) {
    syslog(LOG_ERR, "media sync check: %s", error.c_str());
    shares.clear();  // judged by the paths alone
  }
  Json::Value problems(Json::arrayValue);
  for (Json::ArrayIndex i = 0; i < folders.size(); ++i) {
    const Json::Value& item = folders[i];
    const Json::Value path = item.isObject() ? item.get("path", Json::Value()) : item;
    if (!path.isString()) continue;  // the store's and the page's own checks say why
    std::string problem = ProblemOf(path.asString(),
                                    item.isObject() ? LettersOf(item) : "", shares);
    if (problem.empty()) continue;
    Json::Value found(Json::objectValue);
    found["index"] = i;
    found["path"] = path;
    found["reason"] = zavi_sync::ReasonCode(zavi_sync::LeftOutReason::kUnholdablePath);
    found["message"] = std::move(problem);
    problems.append(std::move(found));
  }
  Json::Value data(Json::objectValue);
  data["problems"] = std::move(problems);
  response->SetSuccess(data);
}

extern "C" {

const APIMethodEntry grgTable[] = {
    {"ZAVI.Core.MediaIndexing.Sync", 1, "status", Status},
    {"ZAVI.Core.MediaIndexing.Sync", 1, "check", Check},
    {nullptr, 0, nullptr, nullptr},
};

const APIMethodEntry* GetAPITable() { return grgTable; }

}  // extern "C"
