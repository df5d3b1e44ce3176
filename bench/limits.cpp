// The physical limits of get and set, on simdjson's on-demand parser.
#include "bench/limits.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include <simdjson.h>

#include "bench/floors.h"
#include "util/json_text.h"

namespace zavi_bench {
namespace {

namespace od = simdjson::ondemand;

// The media types in the order of the web form's "types".
constexpr std::string_view kTypes[] = {"photo", "music", "video"};

// The index also selects the entry in a caller's flags array, so photo, music, video give 0, 1, 2.
// An unknown name gives -1, which callers must reject before indexing.
int TypeIndex(std::string_view name) {
  for (int t = 0; t < 3; ++t)
    if (name == kTypes[t]) return t;
  return -1;
}

// `text` in a buffer of simdjson's padding.
od::document Iterate(od::parser* parser, std::string* text) {
  const size_t size = text->size();
  // Growing the capacity leaves the text's size alone but may move the buffer, so the view below
  // takes data() only afterwards. The document reads from both this buffer and the parser: neither
  // may be changed or reused while it is being walked.
  text->reserve(size + simdjson::SIMDJSON_PADDING);
  od::document doc;
  Check(parser->iterate(simdjson::padded_string_view(text->data(), size,
                                                     text->capacity()))
                .get(doc) == simdjson::SUCCESS,
        "limit parse");
  return doc;
}

// Reads the file at `path` into *text (its buffer kept from call to call).
void ReadWhole(const std::string& path, std::string* text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  Check(fd >= 0 && fstat(fd, &st) == 0, "limit open");
  const size_t size = static_cast<size_t>(st.st_size);
  // Reserving the padding before the read spares Iterate a reallocation that would copy the whole
  // text.
  text->reserve(size + simdjson::SIMDJSON_PADDING);
  text->resize(size);
  size_t done = 0;
  // A read may return fewer bytes than asked, so it goes on from where the last one stopped. A
  // file that got shorter gives 0 and fails the check instead of looping forever.
  while (done < size) {
    const ssize_t n = read(fd, text->data() + done, size - done);
    Check(n > 0, "limit read");
    done += static_cast<size_t>(n);
  }
  close(fd);
}

}  // namespace

// Kept as a member so that the parser's buffers are reused from one Run to the next.
struct GetLimit::Parser { od::parser parser; };
struct SetLimit::Parser { od::parser parser; };

GetLimit::GetLimit(const BenchState& bench)
    : parser_(new Parser),
      list_path_(bench.dir() + "/indexfolder.json"),
      shares_(ReadShares(bench.dir())) {}
GetLimit::~GetLimit() = default;

// Walks the list once, writing the reply as it goes. The returned reference is to reply_, which
// the next Run overwrites.
const std::string& GetLimit::Run() {
  ReadWhole(list_path_, &text_);
  od::document doc = Iterate(&parser_->parser, &text_);
  reply_.clear();
  reply_.reserve(text_.size());
  reply_.append("{\"data\":{\"folders\":[");
  od::array list;
  Check(doc.get_array().get(list) == simdjson::SUCCESS, "limit list");
  bool first = true;
  for (auto item : list) {
    od::object entry;
    Check(item.get_object().get(entry) == simdjson::SUCCESS, "limit entry");
    std::string_view path;
    bool has_path = false, has_default = false, is_default = false;
    bool flags[3] = {false, false, false};
    // Fields arrive in file order but are written in another, so they are collected first. An
    // entry with default false, path "/a" and only music true becomes "default":false, "exist",
    // "path":"/a", "types":["music"].
    for (auto field : entry) {
      std::string_view key;
      Check(field.unescaped_key().get(key) == simdjson::SUCCESS, "limit key");
      od::value value = field.value();
      if (key == "path") {
        // The unescaped string lies in the parser's own buffer, so the view outlives this loop and
        // holds until the next parse.
        Check(value.get_string().get(path) == simdjson::SUCCESS, "limit path");
        has_path = true;
      } else if (key == "default") {
        Check(value.get_bool().get(is_default) == simdjson::SUCCESS, "limit default");
        has_default = true;
      } else {
        const int t = TypeIndex(key);
        // The index is tested first, so an unknown key fails before flags[t] is touched.
        Check(t >= 0 && value.get_bool().get(flags[t]) == simdjson::SUCCESS,
              "limit flag");
      }
    }
    // Members in the order the host's tree keeps them: by name.
    reply_.append(first ? "{" : ",{");
    first = false;
    if (has_default) reply_.append(is_default ? "\"default\":true," : "\"default\":false,");
    if (has_path) {
      reply_.append(FolderExists(shares_, path, &joined_) ? "\"exist\":true,\"path\":"
                                                          : "\"exist\":false,\"path\":");
      zavi::AppendJsonString(path, &reply_);
      reply_.push_back(',');
    }
    // "types" is written even when empty, which is why the members before it can end in a comma.
    reply_.append("\"types\":[");
    bool first_type = true;
    for (int t = 0; t < 3; ++t) {
      if (!flags[t]) continue;
      if (!first_type) reply_.push_back(',');
      first_type = false;
      reply_.push_back('"');
      reply_.append(kTypes[t]);
      reply_.push_back('"');
    }
    reply_.append("]}");
  }
  reply_.append("]},\"ok\":true}\n");
  return reply_;
}

SetLimit::SetLimit(const BenchState& bench) : parser_(new Parser), dir_(bench.dir()) {}
SetLimit::~SetLimit() = default;

void SetLimit::Run(const std::string& body) {
  // The copy is also needed because Iterate may grow the string it is given, and the caller's is
  // const.
  body_.assign(body);  // as the host has it: in a buffer of its own
  od::document doc = Iterate(&parser_->parser, &body_);
  od::array list;
  Check(doc["params"]["folders"].get_array().get(list) == simdjson::SUCCESS,
        "limit folders");
  text_.clear();
  text_.reserve(body_.size() * 2);
  text_.push_back('[');
  folders_.Clear();
  bool first = true;
  for (auto item : list) {
    od::object entry;
    Check(item.get_object().get(entry) == simdjson::SUCCESS, "limit entry");
    std::string_view path;
    bool has_path = false;
    bool flags[3] = {false, false, false};
    for (auto field : entry) {
      std::string_view key;
      Check(field.unescaped_key().get(key) == simdjson::SUCCESS, "limit key");
      od::value value = field.value();
      if (key == "path") {
        Check(value.get_string().get(path) == simdjson::SUCCESS && PathAllowed(path),
              "limit path");
        has_path = true;
      } else {
        od::array types;
        // Besides "path" only "types" is accepted; any other member, "default" included, fails
        // here.
        Check(key == "types" && value.get_array().get(types) == simdjson::SUCCESS,
              "limit member");
        for (auto type : types) {
          std::string_view name;
          // A type that is not a string becomes -1 too, so name is not looked at unless it was
          // set.
          const int t = type.get_string().get(name) == simdjson::SUCCESS
                            ? TypeIndex(name) : -1;
          Check(t >= 0, "limit type");
          flags[t] = true;
        }
      }
    }
    if (has_path) folders_.Add(path);
    // The stored form, members by name, as the host's indented writer.
    text_.append(first ? "\n  {\n    \"default\": false,\n    \"music\": "
                       : ",\n  {\n    \"default\": false,\n    \"music\": ");
    first = false;
    // The flags are in kTypes order but written by name, hence 1, 0, 2. Types ["video","photo"]
    // set flags 0 and 2 and give music false, photo true, video true.
    text_.append(flags[1] ? "true" : "false");
    if (has_path) {
      text_.append(",\n    \"path\": ");
      zavi::AppendJsonString(path, &text_);
    }
    text_.append(",\n    \"photo\": ");
    text_.append(flags[0] ? "true" : "false");
    text_.append(",\n    \"video\": ");
    text_.append(flags[2] ? "true" : "false");
    text_.append("\n  }");
  }
  // An empty list closes directly as "[]"; otherwise the bracket goes on a line of its own.
  text_.append(first ? "]\n" : "\n]\n");
  // Repeated folders are looked for once the whole list is in, and before anything is written.
  Check(!folders_.Twice(), "limit: a folder twice");
  // The file has a name of its own, so the indexfolder.json that GetLimit reads in this directory
  // is left as it was.
  WriteDurably(dir_, "limit.json", text_.data(), text_.size());
}

}  // namespace zavi_bench
