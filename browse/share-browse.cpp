// API "ZAVI.Core.Share.Browse" version 1: the "list" handler, which shows
// the shares and the folders inside them without ever leaving a share, and
// the method table through which the host finds it.
#include "browse/share-browse.h"

#include <errno.h>
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "browse/browse_path.h"
#include "browse/folder_listing.h"
#include "browse/name_escape.h"
#include "module_support/module_error.h"
#include "module_support/whole_number.h"
#include "platform/share.h"
#include "util/beneath.h"
#include "util/log_text.h"

namespace {

using namespace zavi_browse;

// Answers a browse request either with all shares or with one page of the folders inside a folder.
// List checks the numbers, parses the path, looks up the share and opens its directory; that
// descriptor is the root beneath which the folder is opened and its links are resolved. Names stay
// raw bytes while they are looked up and sorted, and are escaped only on their way into a reply or
// message. Every failure ends the request at once with an error code and a message.
constexpr uint64_t kDefaultLimit = 200;
constexpr uint64_t kMaxLimit = 1000;

// Already holds the file's name, so a call adds only the line. FailFolder is handed its caller's
// line, so the error points into List.
constexpr zavi::FailIn Fail(__FILE_NAME__);
// A page's offset and limit count whatever spells a whole number: 5.0 too.
constexpr zavi::WholeForm kWhole = zavi::WholeForm::kAnyNumber;

// Both arguments must already be in shown form, since JSON text cannot carry arbitrary bytes.
Json::Value Folder(const std::string& shown_name,
                   const std::string& shown_path) {
  Json::Value folder(Json::objectValue);
  folder["name"] = shown_name;
  folder["path"] = shown_path;
  return folder;
}

// Offset and limit do not reach this answer: the shares come in one reply, without "total".
void ListShares(ZAVI::APIResponse* response) {
  ShareRecord* shares = nullptr;
  size_t count = 0;
  Json::Value folders(Json::arrayValue);
  if (ZAVIShareList(&shares, &count) == 0) {
    for (size_t i = 0; i < count; ++i) {
      const std::string name = EscapeName(shares[i].name);
      folders.append(Folder(name, "/" + name));
    }
    ZAVIShareListFree(shares, count);
  }
  Json::Value reply(Json::objectValue);
  reply["folders"] = std::move(folders);
  response->SetSuccess(reply);
}

// Answers the error of a folder that could not be opened or read (`err`).
void FailFolder(ZAVI::APIResponse* response, int line, int err,
                const BrowsePath& path) {
  const std::string quoted = "\"" + path.shown + "\"";
  switch (err) {
    case ENOENT:
    // A name longer than the file system allows cannot exist there, so it counts as missing.
    case ENAMETOOLONG:
      return Fail(response, line, kNoSuchFolder,
                  "there is no folder " + quoted);
    case ENOTDIR:
      return Fail(response, line, kNoSuchFolder, quoted + " is not a folder");
    case ELOOP:
    case EXDEV:
      return Fail(response, line, kNoSuchFolder,
                  quoted + " goes through a link that leaves share \"" +
                      EscapeName(path.share) + "\", loops, or is not followed");
    case EACCES:
    case EPERM:
      return Fail(response, line, kNotReadable,
                  "the folder " + quoted + " is not readable by the server");
    default:
      return Fail(response, line, kNotReadable,
                  "the folder " + quoted + " could not be read");
  }
}

}  // namespace

// The numbers are checked before "path" is looked at, so a bad "offset" or "limit" is refused even
// when only the shares are asked for.
void List(ZAVI::APIRequest* request, ZAVI::APIResponse* response) {
  uint64_t offset = 0, limit = 0;
  std::string message;
  if (!zavi::ReadWholeNumber(*request, "offset", kWhole, 0, 0, UINT64_MAX,
                             &offset, &message) ||
      !zavi::ReadWholeNumber(*request, "limit", kWhole, kDefaultLimit, 1,
                             kMaxLimit, &limit, &message))
    return Fail(response, __LINE__, kBadPath, message);
  if (!request->HasParam("path")) return ListShares(response);

  const Json::Value text = request->GetParam("path", Json::Value());
  // Tested before asString, which would turn a number into text and throw on an object or array.
  if (!text.isString())
    return Fail(response, __LINE__, kBadPath,
                "\"path\" must be a string such as \"/photo/2024\"");
  BrowsePath path;
  const int code = ParseBrowsePath(text.asString(), &path, &message);
  if (code != 0) return Fail(response, __LINE__, code, message);

  ShareRecord* share = nullptr;
  if (ZAVIShareGet(path.share.c_str(), &share) != 0)
    return Fail(response, __LINE__, kNoSuchShare,
                "there is no share \"" + EscapeName(path.share) + "\"");
  // O_PATH gives a handle to resolve beneath, not to read from, so the share's top need not be
  // readable for a folder below it to be listed.
  const int root_fd = open(share->path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  // Saved at once, because freeing the share may change errno.
  const int root_err = errno;
  ZAVIShareFree(share);
  if (root_fd < 0) {
    const std::string shown_share = "\"" + EscapeName(path.share) + "\"";
    if (root_err == EACCES)
      return Fail(response, __LINE__, kNotReadable,
                  "the directory of share " + shown_share +
                      " is not readable by the server");
    return Fail(response, __LINE__, kNoSuchFolder,
                "the directory of share " + shown_share + " is missing");
  }

  std::vector<std::string> names;
  const int dir_fd = zavi::OpenDirBeneath(
      root_fd, path.below, /*readable=*/true, zavi::Resolve::kBeneath);
  // ReadFolderNames closes dir_fd itself, on failure too. It still needs root_fd to test symlinks,
  // so root_fd is closed only afterwards, when `err` already holds the errno.
  const int err = dir_fd < 0 ? errno
                             : ReadFolderNames(root_fd, dir_fd, path.below,
                                               zavi::Resolve::kBeneath, &names);
  close(root_fd);
  if (err != 0) return FailFolder(response, __LINE__, err, path);

  Json::Value folders(Json::arrayValue);
  // Counts the whole folder, not the page: with 450 folders, offset 400 and limit 200 the reply
  // has total 450 and 50 entries.
  const size_t total = names.size();
  // An offset at or past the end, however large, gives an empty page and still a success.
  for (const std::string& name : PageOf(&names, static_cast<size_t>(offset),
                                        static_cast<size_t>(limit))) {
    const std::string shown = EscapeName(name);
    // Built from shown forms, so a client can send it back unchanged as the next "path".
    folders.append(Folder(shown, path.shown + "/" + shown));
  }
  Json::Value reply(Json::objectValue);
  reply["path"] = path.shown;
  reply["total"] = static_cast<Json::Int64>(total);
  reply["folders"] = std::move(folders);
  response->SetSuccess(reply);
}

extern "C" {

// The row of nulls marks the end, as the table is exported without a count.
const APIMethodEntry grgTable[] = {
    {"ZAVI.Core.Share.Browse", 1, "list", List},
    {nullptr, 0, nullptr, nullptr},
};

const APIMethodEntry* GetAPITable() { return grgTable; }

}  // extern "C"
