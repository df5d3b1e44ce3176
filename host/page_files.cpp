// The page's files in memory, each with its content type and ETag, and
// text also compressed.
#include "host/page_files.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/compression.h"

namespace webapi_host {
namespace {

// Load walks a directory tree once, gives each file a content type by extension and a hash ETag,
// adds the compressed forms worth keeping, and stores the result in files_ under its URL path.
// Find then answers from that map alone. The ETag is made before compression, since the compressed
// forms derive theirs from it. The extension match is case-sensitive, and an extension not in the
// table is sent as application/octet-stream.
std::string ContentTypeOf(const std::filesystem::path& file) {
  static const std::map<std::string, std::string> kTypes = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".woff2", "font/woff2"}};
  const auto type = kTypes.find(file.extension().string());
  return type != kTypes.end() ? type->second : "application/octet-stream";
}

// A strong validator: the FNV-1a hash of the content and its length.
std::string EtagOf(const std::string& content) {
  // The bytes are taken as unsigned char, so one above 0x7f is not sign-extended into the hash,
  // and the product wraps modulo 2^64 as FNV-1a needs. Empty content gives "cbf29ce484222325-0",
  // quotes included.
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : content) hash = (hash ^ c) * 1099511628211ull;
  char text[48];
  snprintf(text, sizeof text, "\"%016llx-%zx\"",
           static_cast<unsigned long long>(hash), content.size());
  return text;
}

// Types that compress well: text, and icons (which are mostly bitmaps);
// PNG and WOFF2 are compressed already.
bool Compresses(const std::string& type) {
  // A prefix test, so "text/html; charset=utf-8" matches "text/" whatever its parameters.
  for (const char* prefix : {"text/", "image/svg+xml", "image/x-icon",
                             "application/json"})
    if (type.compare(0, strlen(prefix), prefix) == 0) return true;
  return false;
}

// `etag` ("\"...\"") with `-suffix` before its closing quote.
std::string EtagWith(const std::string& etag, const char* suffix) {
  // "\"ab-2\"" with "gzip" becomes "\"ab-2-gzip\"". A strong ETag must differ between forms whose
  // bytes differ.
  return etag.substr(0, etag.size() - 1) + "-" + suffix + "\"";
}

// The file's gzip and br forms, where they are smaller.
void AddCompressed(PageFile* page) {
  // Needs content, content_type and etag set already. A form left empty here is one that PageForm
  // does not offer.
  if (!Compresses(page->content_type) ||
      page->content.size() < kMinCompressedBytes)
    return;
  std::string coded;
  if (Compress(ContentCoding::kGzip, Effort::kSmallest, page->content, &coded) &&
      coded.size() < page->content.size()) {
    page->gzip = std::move(coded);
    page->gzip_etag = EtagWith(page->etag, "gzip");
  }
  if (Compress(ContentCoding::kBrotli, Effort::kSmallest, page->content,
               &coded) &&
      coded.size() < page->content.size()) {
    page->brotli = std::move(coded);
    page->brotli_etag = EtagWith(page->etag, "br");
  }
}

}  // namespace

bool PageFiles::Load(const std::string& dir, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  size_t total = 0;
  // The error_code overloads report through ec instead of throwing; a default-constructed iterator
  // is the end.
  fs::recursive_directory_iterator it(dir, ec), end;
  if (ec) {
    *error = "cannot read the page directory " + dir + ": " + ec.message();
    return false;
  }
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    // is_regular_file looks through a link to its target, so the is_symlink test is what keeps
    // linked files out. An entry that cannot be examined is skipped, and the next increment resets
    // ec.
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    const fs::path& file = it->path();
    std::ifstream in(file, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)),
                        std::istreambuf_iterator<char>());
    // A file that could not be opened has failbit without eofbit and fails the whole load.
    if (!in.good() && !in.eof()) {
      *error = "cannot read the page file " + file.string();
      return false;
    }
    total += content.size();
    // Tested before the insertion, so exactly kMaxFiles files pass and one more fails. The total
    // counts uncompressed bytes only.
    if (files_.size() >= kMaxFiles || total > kMaxBytes) {
      *error = "the page directory " + dir + " holds more than " +
               std::to_string(kMaxFiles) + " files or " +
               std::to_string(kMaxBytes >> 20) + " MiB";
      return false;
    }
    PageFile page;
    page.content_type = ContentTypeOf(file);
    // The hash must be taken before content is moved from.
    page.etag = EtagOf(content);
    page.content = std::move(content);
    AddCompressed(&page);
    // With `dir` "www", the file "www/js/app.js" is stored as "/js/app.js".
    files_["/" + fs::relative(file, dir, ec).generic_string()] =
        std::move(page);
  }
  // A failed increment turns the iterator into the end, so the loop stops and the error is seen
  // here.
  if (ec) {
    *error = "cannot read the page directory " + dir + ": " + ec.message();
    return false;
  }
  return true;
}

// The pointer leads into files_, and SendPage hands its bytes to libmicrohttpd without a copy, so
// the entry must stay unchanged while replies are being sent.
const PageFile* PageFiles::Find(const std::string& path) const {
  const auto file = files_.find(path == "/" ? "/index.html" : path);
  return file != files_.end() ? &file->second : nullptr;
}

}  // namespace webapi_host
