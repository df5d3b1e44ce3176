// webapi-host: loads API modules and serves their methods from the command
// line (call), over HTTP (serve), or lists them (list).
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/dispatch.h"
#include "host/host_errors.h"
#include "host/http_server.h"
#include "host/install_layout.h"
#include "host/journal.h"
#include "host/module_registry.h"
#include "host/state_dir_setup.h"
#include "host/token.h"
#include "platform/json_text.h"
#include "platform/log_text.h"
#include "platform/state_dir.h"

namespace {

using namespace webapi_host;

// Exit codes of `call` (and of the other commands where they fit).
constexpr int kExitSuccess = 0;
constexpr int kExitErrorReply = 1;
constexpr int kExitHostError = 2;

struct Options {
  std::string state_dir;
  std::vector<std::string> modules;
  // call
  std::string api, version, method;
  std::vector<std::string> params;
  // serve
  std::string listen = "127.0.0.1:5080";
  std::string token_file;
  size_t max_body = 4u << 20;
  std::string web_dir;  // empty: web/ beside this executable
};

void PrintReply(const Reply& reply) {
  printf("%s\n", zavi::FormatJson(reply.envelope).c_str());
}

// Points the platform at the state directory, making it (private) when
// absent; false, said on standard error, when it cannot be trusted.
bool UseStateDir(const std::string& dir) {
  if (!dir.empty()) setenv("ZAVI_STATE_DIR", dir.c_str(), 1);
  std::string error;
  if (!PrepareStateDir(zavi::StateDir(), &error)) {
    fprintf(stderr, "webapi-host: %s\n", error.c_str());
    return false;
  }
  return true;
}

// Warns on standard error when the value `text` of parameter `name` began
// like JSON text ('[', '{' or '"' after white space) but `decoded` shows
// that it was taken as a plain string: most likely a typo in the JSON.
void WarnIfNotJson(const std::string& name, const std::string& text,
                   const Json::Value& decoded) {
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos || std::string("[{\"").find(text[start]) ==
                                        std::string::npos)
    return;
  if (!decoded.isString() || decoded.asString() != text) return;
  Json::Value unused;
  std::string why;
  if (zavi::ParseJson(text, &unused, &why)) return;
  fprintf(stderr,
          "webapi-host: warning: parameter \"%s\" looks like JSON but does not "
          "parse (%s); it is passed on as a string\n",
          zavi::LogText(name).c_str(), zavi::LogText(why).c_str());
}

// Loads every module of `options` (those of the module directory when
// none is named).
bool LoadModules(const Options& options, ModuleRegistry* modules,
                 std::string* error) {
  const std::vector<std::string> files =
      options.modules.empty() ? DefaultModuleFiles() : options.modules;
  if (files.empty()) {
    *error = "no module files in " + ModuleDir();
    return false;
  }
  for (const std::string& file : files)
    if (!modules->Load(file, error)) return false;
  return true;
}

int RunCall(const Options& options) {
  if (!UseStateDir(options.state_dir)) return kExitHostError;
  ModuleRegistry modules;
  std::string error;
  if (!LoadModules(options, &modules, &error)) {
    syslog(LOG_ERR, "cannot load module: %s", error.c_str());
    PrintReply(HostErrorReply(kModuleLoadFailed, ""));
    return kExitHostError;
  }
  ApiCall call;
  call.api = options.api;
  call.method = options.method;
  if (!ParseVersion(options.version, &call.version)) {
    PrintReply(HostErrorReply(kMalformedRequest,
                              "VERSION must be an integer: " + options.version));
    return kExitHostError;
  }
  for (const std::string& param : options.params) {
    const size_t eq = param.find('=');
    if (eq == std::string::npos || eq == 0) {
      PrintReply(HostErrorReply(kMalformedRequest,
                                "parameters are NAME=VALUE: " + param));
      return kExitHostError;
    }
    const std::string name = param.substr(0, eq), text = param.substr(eq + 1);
    Json::Value value;
    if (!DecodeParamValue(name, text, &value, &error)) {
      PrintReply(HostErrorReply(kMalformedRequest, error));
      return kExitHostError;
    }
    WarnIfNotJson(name, text, value);
    if (!AddParam(name, std::move(value), &call, &error)) {
      PrintReply(HostErrorReply(kMalformedRequest, error));
      return kExitHostError;
    }
  }
  const Reply reply = Dispatch(modules, call);
  PrintReply(reply);
  if (reply.host_error != 0) return kExitHostError;
  return reply.module_error != 0 ? kExitErrorReply : kExitSuccess;
}

int RunList(const Options& options) {
  ModuleRegistry modules;
  std::string error;
  if (!LoadModules(options, &modules, &error)) {
    fprintf(stderr, "webapi-host: cannot load module: %s\n", error.c_str());
    return kExitHostError;
  }
  for (const MethodRow& row : modules.rows())
    printf("%s %d %s\t%s\n", row.api.c_str(), row.version, row.method.c_str(),
           row.module_file.c_str());
  return kExitSuccess;
}

bool ParseListen(const std::string& text, ServeOptions* serve) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string port = text.substr(colon + 1);
  if (port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string::npos)
    return false;
  serve->port = std::stoi(port);
  serve->address = text.substr(0, colon);
  if (serve->address.size() > 2 && serve->address.front() == '[' &&
      serve->address.back() == ']')
    serve->address = serve->address.substr(1, serve->address.size() - 2);
  return serve->port <= 65535;
}

int RunServe(const Options& options) {
  ServeOptions serve;
  if (!ParseListen(options.listen, &serve)) {
    fprintf(stderr, "webapi-host: --listen takes ADDR:PORT, not %s\n",
            options.listen.c_str());
    return kExitHostError;
  }
  serve.max_body = options.max_body;
  if (!UseStateDir(options.state_dir)) return kExitHostError;
  ModuleRegistry modules;
  std::string error;
  if (!LoadModules(options, &modules, &error)) {
    syslog(LOG_ERR, "cannot load module: %s", error.c_str());
    return kExitHostError;
  }
  const std::string token_file = options.token_file.empty()
                                     ? zavi::StateFile("webapi.token")
                                     : options.token_file;
  if (!LoadOrCreateToken(token_file, &serve.token, &error)) {
    syslog(LOG_ERR, "token: %s", error.c_str());
    return kExitHostError;
  }
  fprintf(stderr, "webapi-host: bearer token in %s\n", token_file.c_str());
  serve.web_dir =
      options.web_dir.empty() ? WebDir() : options.web_dir;
  return Serve(modules, serve);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app{
      "Loads web API modules and serves their methods.\n"
      "Replies are JSON: {\"ok\": true, \"data\": ...} or "
      "{\"ok\": false, \"error\": {\"code\": N}}.",
      "webapi-host"};
  app.require_subcommand(1);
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
  };

  CLI::App* call = app.add_subcommand(
      "call", "call one method and print the reply as one line; exit 0 on "
              "success, 1 on an error reply, 2 when the host could not serve");
  add_state(call);
  add_modules(call);
  call->add_option("API", options.api, "API name")->required();
  call->add_option("VERSION", options.version, "API version")->required();
  call->add_option("METHOD", options.method, "method name")->required();
  call->add_option("PARAMS", options.params,
                   "NAME=VALUE parameters; VALUE is JSON, or else a string");

  CLI::App* serve = app.add_subcommand(
      "serve", "serve GET and POST /webapi, and the settings page at /, over "
               "HTTP until SIGINT or SIGTERM");
  add_state(serve);
  add_modules(serve);
  serve->add_option("--listen", options.listen, "ADDR:PORT to listen on")
      ->capture_default_str();
  serve->add_option("--token-file", options.token_file,
                    "bearer token file (default: STATE/webapi.token; made "
                    "when absent)");
  serve->add_option("--max-body", options.max_body,
                    "largest request body in bytes")
      ->capture_default_str();
  serve->add_option("--web", options.web_dir,
                    "directory of the page served at / (default: "
                    "../share/zavi/web when installed, else web/ beside this "
                    "program)");

  CLI::App* list = app.add_subcommand("list", "list the methods of the modules");
  add_modules(list);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int rc = app.exit(e);
    return rc == 0 ? kExitSuccess : kExitHostError;
  }

  // Log lines also go to standard error, unless that is the journal
  // already (which would show each line twice).
  openlog("webapi-host", LOG_PID | (StderrIsJournal() ? 0 : LOG_PERROR),
          LOG_USER);
  if (call->parsed()) return RunCall(options);
  if (serve->parsed()) return RunServe(options);
  return RunList(options);
}
