// webapi-host: loads API modules and serves their methods from the command
// line (call), over HTTP (serve), or lists them (list).
#include <limits.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/dispatch.h"
#include "host/host_errors.h"
#include "host/access_log.h"
#include "host/http_server.h"
#include "host/if_match.h"
#include "host/install_layout.h"
#include "util/journal.h"
#include "host/listen_address.h"
#include "host/listen_socket.h"
#include "host/module_registry.h"
#include "host/page_files.h"
#include "host/token.h"
#include "platform/index_folder_history.h"
#include "util/json_text.h"
#include "util/log_text.h"
#include "util/state_dir.h"
#include "util/state_dir_setup.h"

namespace {

using namespace webapi_host;

// Exit codes of `call` (and of the other commands where they fit).
constexpr int kExitSuccess = 0;
// The call was carried out and the reply holds a module's error, with no host error beside it.
constexpr int kExitErrorReply = 1;
// Also returned for a bad command line and for a `serve` that cannot start, so a script can tell
// these from a module's own error.
constexpr int kExitHostError = 2;

// The command line's values. CLI11 keeps references to these fields and writes to them while
// parsing, so the object must outlive the parse. The numbers are signed and 64 bits wide so that
// the range checks see what was typed before RunServe narrows it: -1 is refused instead of
// becoming a huge unsigned value.
struct Options {
  std::string state_dir;
  std::vector<std::string> modules;
  // call
  std::string api, version, method;
  std::vector<std::string> params;
  std::string if_match;
  int64_t history = zavi::kDefaultHistoryLimit;
  bool history_given = false;  // --history: kept in the state directory
  // serve
  std::string listen = "127.0.0.1:5080";
  std::string token_file;
  int64_t max_body = 4 << 20;
  std::string web_dir;  // empty: web/ beside this executable
  int64_t idle_timeout = 10;
  int64_t max_connections = 1024;
  int64_t max_per_ip = 64;
  std::string tls_cert, tls_key;
  std::string access_log = "stderr";
};

// The reply goes to standard output, while RunCall sends its warnings and the revision to standard
// error, so the output can be piped into a JSON reader.
void PrintReply(const Reply& reply) {
  fputs(ReplyText(reply).c_str(), stdout);
}

// Who runs `call`, for the history: "call USER (uid N)".
std::string CallCaller() {
  const uid_t uid = getuid();
  // getpwuid_r puts the strings of `entry` in this buffer, so it has to live until the name is
  // copied in the return below.
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  const std::string id = std::to_string(uid);
  // The lookup can return 0 and still find no entry, hence both tests. The number then takes the
  // name's place: uid 1234 without an entry gives "call 1234 (uid 1234)".
  const bool named = getpwuid_r(uid, &entry, buffer.data(), buffer.size(),
                                &found) == 0 &&
                     found != nullptr;
  return "call " + (named ? std::string(entry.pw_name) : id) + " (uid " + id +
         ")";
}

// Opens the state directory for good, making it (private) when absent:
// from here on the platform reaches every file through that descriptor.
// A --history given is kept there, as the limit of every process that
// records a version. False, said on standard error, when the directory
// cannot be trusted.
bool UseStateDir(const Options& options) {
  std::string error;
  if (!zavi::UseStateDir(options.state_dir, zavi::MissingStateDir::kMake,
                         &error)) {
    fprintf(stderr, "webapi-host: %s\n", error.c_str());
    return false;
  }
  // Comes after the directory is opened, since the limit is stored in it. A limit that cannot be
  // stored is a warning and not a failure: the command still runs.
  if (options.history_given &&
      !zavi::StoreHistoryLimit(options.history, &error))
    fprintf(stderr,
            "webapi-host: warning: the history limit is used by this process "
            "only: %s\n",
            error.c_str());
  return true;
}

// Warns on standard error when the value `text` of parameter `name` begins
// like JSON text ('[', '{' or '"' after white space) but is not JSON, as
// `not_json` says: most likely a typo in the JSON.
void WarnIfNotJson(const std::string& name, const std::string& text,
                   const std::string& not_json) {
  if (not_json.empty()) return;
  // The npos test must come first, as it keeps text[start] in range for an empty or blank value.
  // With text that is not JSON, " [1,2" warns and "hello" passes silently as a plain string.
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos || std::string("[{\"").find(text[start]) ==
                                        std::string::npos)
    return;
  fprintf(stderr,
          "webapi-host: warning: parameter \"%s\" looks like JSON but does not "
          "parse (%s); it is passed on as a string\n",
          zavi::LogText(name).c_str(), zavi::LogText(not_json).c_str());
}

// Loads every module of `options` (those of the module directory when
// none is named).
bool LoadModules(const Options& options, ModuleRegistry* modules,
                 std::string* error) {
  // Modules named with --module replace the default ones; they are not added to them. The default
  // files come sorted by name, so their load order is stable.
  const std::vector<std::string> files =
      options.modules.empty() ? DefaultModuleFiles() : options.modules;
  if (files.empty()) {
    *error = "no module files in " + ModuleDir();
    return false;
  }
  // Stops at the first file that fails, with the earlier ones still in `modules`; the callers give
  // up on false and do not use such a partial registry.
  for (const std::string& file : files)
    if (!modules->Load(file, error)) return false;
  return true;
}

// Runs one call from the command line: state directory, modules, the call's fields, parameters,
// then the dispatch. Each step returns at its first failure, so nothing is dispatched from
// arguments that were only partly accepted. Apart from the state directory, which reports on
// standard error alone, failures also print a JSON reply.
int RunCall(const Options& options) {
  if (!UseStateDir(options)) return kExitHostError;
  ModuleRegistry modules;
  std::string error;
  if (!LoadModules(options, &modules, &error)) {
    // The reason goes to the log and is not passed to the reply.
    syslog(LOG_ERR, "cannot load module: %s", error.c_str());
    PrintReply(HostErrorReply(kModuleLoadFailed, ""));
    return kExitHostError;
  }
  ApiCall call;
  call.api = options.api;
  call.method = options.method;
  call.caller = CallCaller();
  if (!options.if_match.empty() &&
      !ParseIfMatchOption(options.if_match, &call.precondition, &error)) {
    PrintReply(HostErrorReply(kMalformedRequest, "--if-match: " + error));
    return kExitHostError;
  }
  // VERSION stays text up to here, so a bad number is answered with a JSON reply like other
  // malformed requests, not with a usage message from the parser.
  if (!ParseVersion(options.version, &call.version)) {
    PrintReply(HostErrorReply(kMalformedRequest,
                              "VERSION must be an integer: " + options.version));
    return kExitHostError;
  }
  for (const std::string& param : options.params) {
    // Splits at the first '=', so a value may contain more of them: "a=b=c" is the parameter a
    // with the text "b=c". "a=" gives an empty text, while "=b" has no name and is refused.
    const size_t eq = param.find('=');
    if (eq == std::string::npos || eq == 0) {
      PrintReply(HostErrorReply(kMalformedRequest,
                                "parameters are NAME=VALUE: " + param));
      return kExitHostError;
    }
    const std::string name = param.substr(0, eq), text = param.substr(eq + 1);
    Json::Value value;
    std::string not_json;
    if (!DecodeParamValue(name, text, &value, &error, &not_json)) {
      PrintReply(HostErrorReply(kMalformedRequest, error));
      return kExitHostError;
    }
    WarnIfNotJson(name, text, not_json);
    // `value` is moved from here and must not be read afterwards; the warning above works on the
    // raw text.
    if (!AddParam(name, std::move(value), &call, &error)) {
      PrintReply(HostErrorReply(kMalformedRequest, error));
      return kExitHostError;
    }
  }
  const Reply reply = Dispatch(modules, call);
  PrintReply(reply);
  if (!reply.revision.empty())
    fprintf(stderr, "webapi-host: revision %s\n", reply.revision.c_str());
  // A host error takes precedence over a module error, so exit code 1 means that the host itself
  // reported none.
  if (reply.host_error != 0) return kExitHostError;
  return reply.module_error != 0 ? kExitErrorReply : kExitSuccess;
}

// Needs no state directory and does not open one: listing reads just the rows the registry holds
// after loading.
int RunList(const Options& options) {
  ModuleRegistry modules;
  std::string error;
  if (!LoadModules(options, &modules, &error)) {
    fprintf(stderr, "webapi-host: cannot load module: %s\n", error.c_str());
    return kExitHostError;
  }
  // The tab sets the file apart from the space-separated fields, so a path with spaces can still
  // be cut off whole.
  for (const MethodRow& row : modules.rows())
    printf("%s %d %s\t%s\n", row.api.c_str(), row.version, row.method.c_str(),
           row.module_file.c_str());
  return kExitSuccess;
}

// Reads all of `file` into *text; false with a message when it cannot.
bool ReadWholeFile(const std::string& file, const char* flag,
                   std::string* text) {
  // A file that does not open leaves the text empty, as the iterators then have nothing to read.
  std::ifstream in(file, std::ios::binary);
  text->assign(std::istreambuf_iterator<char>(in),
               std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) text->clear();
  // An empty file must fail as well: Serve takes an empty certificate to mean plain HTTP, so
  // letting one through would turn TLS off without a word.
  if (text->empty()) {
    fprintf(stderr, "webapi-host: cannot read %s %s\n", flag, file.c_str());
    return false;
  }
  return true;
}

// Prepares everything Serve needs, then hands over. `serve` holds plain pointers to the access log
// and the page, so both must stay in this frame until Serve returns. The socket is opened last,
// which leaves no descriptor to close on the earlier returns.
int RunServe(const Options& options) {
  ServeOptions serve;
  // The casts lose nothing, because the parser has limited these values: at most 1 << 30 for the
  // body, 3600 for the timeout and 65536 for the connection counts.
  serve.max_body = static_cast<size_t>(options.max_body);
  serve.idle_timeout = static_cast<unsigned>(options.idle_timeout);
  serve.max_connections = static_cast<unsigned>(options.max_connections);
  serve.max_per_ip = static_cast<unsigned>(options.max_per_ip);
  // True when exactly one of the two is given.
  if (options.tls_cert.empty() != options.tls_key.empty()) {
    fprintf(stderr, "webapi-host: --tls-cert and --tls-key go together\n");
    return kExitHostError;
  }
  if (!options.tls_cert.empty() &&
      (!ReadWholeFile(options.tls_cert, "--tls-cert", &serve.tls_cert) ||
       !ReadWholeFile(options.tls_key, "--tls-key", &serve.tls_key)))
    return kExitHostError;
  AccessLog access_log;
  std::string error;
  if (!access_log.Open(options.access_log, &error)) {
    fprintf(stderr, "webapi-host: %s\n", error.c_str());
    return kExitHostError;
  }
  serve.access_log = &access_log;
  // Must precede the token, which by default lives in the state directory.
  if (!UseStateDir(options)) return kExitHostError;
  ModuleRegistry modules;
  if (!LoadModules(options, &modules, &error)) {
    syslog(LOG_ERR, "cannot load module: %s", error.c_str());
    return kExitHostError;
  }
  // Names the file in the message below in both cases, but is opened by this path only when
  // --token-file was given.
  const std::string token_file = options.token_file.empty()
                                     ? zavi::StateFile("webapi.token")
                                     : options.token_file;
  zavi::DirAt state;
  // The default token is reached through the descriptor of the opened state directory, a named one
  // through its path. Either way the token ends up in serve.token, or `error` says why not.
  if (!(options.token_file.empty()
            ? zavi::OpenedStateDir(&state, &error) &&
                  LoadOrCreateToken(state, "webapi.token", &serve.token,
                                    &error)
            : LoadOrCreateToken(token_file, &serve.token, &error))) {
    syslog(LOG_ERR, "token: %s", error.c_str());
    return kExitHostError;
  }
  fprintf(stderr, "webapi-host: bearer token in %s\n", token_file.c_str());
  PageFiles page;
  const std::string web_dir =
      options.web_dir.empty() ? WebDir() : options.web_dir;
  // The page is optional: without it serve.page stays null, and the API is served all the same.
  if (page.Load(web_dir, &error))
    serve.page = &page;
  else
    fprintf(stderr, "webapi-host: no page to serve: %s\n", error.c_str());

  // From here the descriptor belongs to Serve, which closes it on its failure paths too.
  serve.listen_fd = ListenSocket(options.listen);
  if (serve.listen_fd < 0) return kExitHostError;
  ListenAddress bound;
  if (BoundAddress(serve.listen_fd, &bound) && !IsLoopback(bound) &&
      serve.tls_cert.empty())
    fprintf(stderr,
            "webapi-host: warning: serving on %s without TLS: the token and "
            "the data travel in the clear (give --tls-cert and --tls-key)\n",
            FormatAddress(bound).c_str());
  return Serve(modules, serve);
}

// The options of `serve` but those it shares with `call`.
void AddServeOptions(CLI::App* serve, Options* options) {
  // capture_default_str shows in the help what the field holds at this moment, so the defaults in
  // Options must be set before this runs.
  serve->add_option("--listen", options->listen,
                    "ADDR:PORT or [IPv6]:PORT to listen on (port 0: any "
                    "free port); a socket handed over by systemd (LISTEN_FDS) "
                    "takes its place")
      ->capture_default_str();
  serve->add_option("--token-file", options->token_file,
                    "bearer token file (default: STATE/webapi.token; made "
                    "when absent)");
  // From 1 byte to 1 << 30, which is 1073741824 bytes or 1 GiB; the default of 4 << 20 is 4194304
  // bytes.
  serve->add_option("--max-body", options->max_body,
                    "largest request body in bytes")
      ->capture_default_str()
      ->check(CLI::Range(int64_t{1}, int64_t{1} << 30));
  serve->add_option("--web", options->web_dir,
                    "directory of the page served at / (default: "
                    "../share/zavi/web when installed, else web/ beside this "
                    "program)");
  // Zero is left out of the range since libmicrohttpd takes a timeout of 0 as no timeout at all.
  serve->add_option("--idle-timeout", options->idle_timeout,
                    "seconds after which a silent connection is closed")
      ->capture_default_str()
      ->check(CLI::Range(int64_t{1}, int64_t{3600}));
  serve->add_option("--max-connections", options->max_connections,
                    "most connections at once")
      ->capture_default_str()
      ->check(CLI::Range(int64_t{1}, int64_t{65536}));
  // Zero is refused here too: to the library it would mean no limit per address.
  serve->add_option("--max-per-ip", options->max_per_ip,
                    "most connections at once from one client address")
      ->capture_default_str()
      ->check(CLI::Range(int64_t{1}, int64_t{65536}));
  serve->add_option("--tls-cert", options->tls_cert,
                    "PEM certificate file: serve HTTPS (with --tls-key)");
  serve->add_option("--tls-key", options->tls_key,
                    "PEM private key file of --tls-cert");
  serve->add_option("--access-log", options->access_log,
                    "where the access log goes: off, stderr or a file")
      ->capture_default_str();
}

}  // namespace

// Declares the commands, parses, opens the log and runs the chosen command. `options` is declared
// before `app` because the parser and the lambdas below refer to it. The log is opened before the
// Run functions, which write to it.
int main(int argc, char** argv) {
  Options options;
  CLI::App app{
      "Loads web API modules and serves their methods.\n"
      "Replies are JSON: {\"ok\": true, \"data\": ...} or "
      "{\"ok\": false, \"error\": {\"code\": N}}.",
      "webapi-host"};
  // Exactly one command must be given, which is what lets the end of main treat anything but
  // `call` and `serve` as `list`.
  app.require_subcommand(1);
  // ZAVI_VERSION has to be a string literal, as it is joined to the text before it at compile
  // time.
  app.set_version_flag("--version", "webapi-host " ZAVI_VERSION);
  app.footer(
      "State directory: --state, else $ZAVI_STATE_DIR, else /var/lib/zavi;\n"
      "made with mode 0700, refused when group or others may write to it.\n"
      "Without --module, every *.so module file of the module directory:\n"
      "../lib/zavi/modules from this program when installed, else its own\n"
      "directory. See webapi-host(1).");

  auto add_modules = [&](CLI::App* cmd) {
    // One file per --module, so that API and the rest stay positional.
    cmd->add_option("--module", options.modules,
                    "module file to load (repeatable)")
        ->allow_extra_args(false);
  };
  auto add_state = [&](CLI::App* cmd) {
    cmd->add_option("--state", options.state_dir, "state directory");
    // The flag set by each() records that the option was given. The number alone cannot tell,
    // since typing the default value looks the same as leaving it out, yet only a typed one is
    // stored.
    cmd->add_option("--history", options.history,
                    "versions of the folder list kept in STATE/history "
                    "(0: none written); kept in the state directory for "
                    "every process, which without it uses the limit kept "
                    "there, else 50")
        ->check(CLI::Range(int64_t{0}, zavi::kMaxHistoryLimit))
        ->each([&](const std::string&) { options.history_given = true; });
  };

  CLI::App* call = app.add_subcommand(
      "call", "call one method and print the reply as one line; exit 0 on "
              "success, 1 on an error reply, 2 when the host could not serve");
  add_state(call);
  add_modules(call);
  call->add_option("--if-match", options.if_match,
                   "apply a set or restore only when the stored list has "
                   "this revision (* : when a list is stored)");
  // Positional arguments are filled in the order they are added here, so reordering these lines
  // changes the command's syntax.
  call->add_option("API", options.api, "API name")->required();
  call->add_option("VERSION", options.version, "API version")->required();
  call->add_option("METHOD", options.method, "method name")->required();
  // Takes all the remaining arguments and may be empty, so it has to stay the last positional.
  call->add_option("PARAMS", options.params,
                   "NAME=VALUE parameters; VALUE is JSON, or else a string");

  CLI::App* serve = app.add_subcommand(
      "serve", "serve GET and POST /webapi, GET /healthz and the settings "
               "page at /, over HTTP (HTTPS with --tls-cert and --tls-key) "
               "until SIGINT or SIGTERM");
  add_state(serve);
  add_modules(serve);
  AddServeOptions(serve, &options);

  CLI::App* list = app.add_subcommand("list", "list the methods of the modules");
  add_modules(list);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version arrive as exceptions as well; exit() prints their text and returns 0.
    // The parser's other codes are its own and are folded into 2, to keep to the three exit codes
    // above.
    const int rc = app.exit(e);
    return rc == 0 ? kExitSuccess : kExitHostError;
  }

  // Log lines also go to standard error, unless that is the journal
  // already (which would show each line twice).
  openlog("webapi-host", LOG_PID | (zavi::StderrIsJournal() ? 0 : LOG_PERROR),
          LOG_USER);
  if (call->parsed()) return RunCall(options);
  if (serve->parsed()) return RunServe(options);
  return RunList(options);
}
