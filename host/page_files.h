// The page's files, read once at start into memory (text compressed then,
// once, for clients that ask for gzip or br) and served by exact path: no
// request path reaches the file system.
#ifndef ZAVI_HOST_PAGE_FILES_H_
#define ZAVI_HOST_PAGE_FILES_H_

#include <map>
#include <string>

namespace webapi_host {

struct PageFile {
  std::string content;
  std::string content_type;
  std::string etag;  // quoted, from the content
  // The content compressed with gzip and with br, each with an ETag of its
  // own; both empty where the type does not compress (images, fonts), the
  // file is small, or neither would be smaller.
  std::string gzip, gzip_etag, brotli, brotli_etag;

  bool compressed() const { return !gzip.empty() || !brotli.empty(); }
};

class PageFiles {
 public:
  // Reads the regular files of `dir` and of its subdirectories (symbolic
  // links are not followed), at most kMaxFiles files of kMaxBytes in all.
  // False with *error when `dir` cannot be read or holds too much.
  bool Load(const std::string& dir, std::string* error);

  // The file served at `path` ("/" is "/index.html"), or nullptr.
  const PageFile* Find(const std::string& path) const;

  size_t size() const { return files_.size(); }

  static constexpr size_t kMaxFiles = 1000;
  static constexpr size_t kMaxBytes = 64u << 20;

 private:
  std::map<std::string, PageFile> files_;  // by path, "/app.js"
};

}  // namespace webapi_host

#endif  // ZAVI_HOST_PAGE_FILES_H_
