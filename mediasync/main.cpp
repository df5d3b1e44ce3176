// media-index-sync: makes a media server index exactly the folders of the
// stored list. `minidlna` writes MiniDLNA's config from a base config and
// the list, runs a reload command after a change, and with --watch follows
// the list and the share table until SIGTERM. `confine` runs minidlnad in a
// mount namespace that holds only the folders its config lists.
#include <errno.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <chrono>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "mediasync/change_watch.h"
#include "mediasync/confine_namespace.h"
#include "mediasync/confine_plan.h"
#include "mediasync/sync_run.h"
#include "mediasync/sync_status.h"
#include "mediasync/systemd_notify.h"
#include "util/journal.h"
#include "util/state_dir.h"
#include "util/state_dir_setup.h"

namespace {

// Parses the command line, opens the log and the state directory, checks the base config, and then
// does one run or keeps watching. RunOnce() serves both ways and stores the status of its run.
// Watch() runs once, reports ready, and runs again on each change until a stop signal or a failed
// watch. The state directory has to be in use before Watch() asks for it, and what is wrong with
// the arguments is found before the first run.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// One run, its status file written; false when the run failed.
bool RunOnce(const zavi_sync::SyncOptions& options, int stop_fd) {
  zavi_sync::SyncStatus status;
  const bool done = zavi_sync::RunSync(options, stop_fd, &status);
  std::string error;
  // A status file that cannot be written is only logged; the result stays that of the run itself.
  if (!zavi_sync::WriteStatus(status, &error))
    syslog(LOG_ERR, "cannot write the status file: %s", error.c_str());
  return done;
}

int Watch(const zavi_sync::SyncOptions& options) {
  zavi_sync::ChangeWatch watch;
  zavi::DirAt state;
  std::string error;
  // The watch starts before the first run, so a change made during that run waits in inotify and
  // leads to another run. It also blocks SIGTERM and SIGINT, which from then on are seen only
  // through stop_fd().
  if (!zavi::OpenedStateDir(&state, &error) || !watch.Open(state, &error)) {
    syslog(LOG_ERR, "%s", error.c_str());
    return kExitFailed;
  }
  // The result is dropped on purpose here and below: a failed run does not end the watching, and
  // the next change brings a new try.
  RunOnce(options, watch.stop_fd());
  // Comes after the first run, so whoever waits for readiness finds that run already over.
  zavi_sync::NotifyReady();
  for (;;) {
    switch (watch.Wait(&error)) {
      case zavi_sync::ChangeWatch::Event::kChanged:
        RunOnce(options, watch.stop_fd());
        break;
      case zavi_sync::ChangeWatch::Event::kStop:
        syslog(LOG_INFO, "stopping");
        return kExitDone;
      case zavi_sync::ChangeWatch::Event::kFailed:
        syslog(LOG_ERR, "%s", error.c_str());
        return kExitFailed;
    }
  }
}

// Runs `command` (minidlnad and its arguments) confined; returns only when
// it cannot.
int Confine(const std::vector<std::string>& command) {
  zavi_sync::ConfinePlan plan;
  std::string error;
  if (!zavi_sync::PlanConfinement(command, &plan, &error) ||
      !zavi_sync::EnterConfinement(plan, &error)) {
    fprintf(stderr, "media-index-sync confine: %s\n", error.c_str());
    return kExitFailed;
  }
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  fprintf(stderr, "media-index-sync confine: cannot run %s: %s\n", argv[0],
          strerror(errno));
  return kExitFailed;
}

// The command line: the two subcommands and what they set.
struct CommandLine {
  zavi_sync::SyncOptions options;
  std::string state_dir;
  bool watch = false;
  int reload_timeout = 120;
  std::vector<std::string> command;  // confine's minidlnad and its arguments
};

void AddMinidlnaCommand(CLI::App* app, CommandLine* line) {
  CLI::App* minidlna = app->add_subcommand(
      "minidlna", "write MiniDLNA's config: the base config with one "
                  "media_dir= line for each folder of the list");
  minidlna->add_option("--state", line->state_dir, "state directory")
      ->type_name("DIR");
  minidlna->add_option("--base", line->options.base,
                       "base config whose lines other than media_dir= are "
                       "kept (such as /etc/minidlna.conf); read again on "
                       "each run")
      ->type_name("FILE");
  minidlna->add_option("--output", line->options.output,
                       "the config to write: whole, mode 0644, only when its "
                       "text changed")
      ->type_name("FILE")
      ->required();
  minidlna->add_option("--reload", line->options.reload,
                       "command run by /bin/sh -c, in a process group of "
                       "its own, each time the output was written (not when "
                       "it was unchanged); its failure is logged with its "
                       "exit status")
      ->type_name("CMD");
  minidlna->add_option("--reload-timeout", line->reload_timeout,
                       "seconds the reload command may run (1 to 120, "
                       "default 120); then its whole process group is ended "
                       "and that is logged")
      ->type_name("SECONDS")
      ->check(CLI::Range(1, 120));
  minidlna->add_flag("--watch", line->watch,
                     "run once, then stay running: a change of "
                     "indexfolder.json or shares.json in the state directory "
                     "is followed by a run one second later (changes within "
                     "that second are one run); SIGTERM or SIGINT stop it, "
                     "ending a running reload command's process group");
}

CLI::App* AddConfineCommand(CLI::App* app, CommandLine* line) {
  CLI::App* confine = app->add_subcommand(
      "confine",
      "run minidlnad (the rest of the command line: `confine -- minidlnad -f "
      "CONFIG -P PIDFILE ...`) in a mount namespace that holds only the "
      "media_dir= folders of CONFIG, read-only at their own paths, and what "
      "minidlnad needs to run: its program, /etc, its database and log "
      "directories and pid file; as a user other than root, inside a user "
      "namespace of its own");
  confine->add_option("command", line->command,
                      "after --: minidlnad and its arguments")
      ->required();
  return confine;
}

// The minidlna subcommand once its flags are read: the state directory,
// the output's directory and the base checked, then one run or the watch.
int SyncMinidlna(CommandLine* line) {
  zavi_sync::SyncOptions& options = line->options;
  if (options.output.empty()) {
    fprintf(stderr, "media-index-sync: --output must name a file\n");
    return kExitUsage;
  }
  openlog("media-index-sync",
          LOG_PID | (zavi::StderrIsJournal() ? 0 : LOG_PERROR), LOG_DAEMON);
  std::string base, error;
  // Opened once, here: the list, the share table, the watch and the status
  // file are all reached through it. The host makes it; a missing one is
  // refused rather than made empty.
  if (!zavi::UseStateDir(line->state_dir, zavi::MissingStateDir::kRefuse,
                         &error)) {
    syslog(LOG_ERR, "%s", error.c_str());
    return kExitUsage;
  }
  options.reload_timeout = std::chrono::seconds(line->reload_timeout);
  // The output's directory: whoever may write to it could put another
  // config in MiniDLNA's way.
  const size_t slash = options.output.rfind('/');
  const std::string output_dir = slash == std::string::npos ? "."
                                 : slash == 0 ? "/"
                                              : options.output.substr(0, slash);
  const int output_fd =
      zavi::OpenPrivateDir(output_dir, output_dir, "output directory", &error);
  if (output_fd < 0) {
    syslog(LOG_ERR, "%s", error.c_str());
    return kExitUsage;
  }
  close(output_fd);
  if (!options.base.empty() &&
      !zavi_sync::ReadBase(options.base, &base, &error)) {
    syslog(LOG_ERR, "%s", error.c_str());
    return kExitUsage;
  }
  if (line->watch) return Watch(options);
  return RunOnce(options, -1) ? kExitDone : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  CLI::App app{"Makes a media server index exactly the folders of the stored "
               "index folder list.",
               "media-index-sync"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "media-index-sync " ZAVI_VERSION);
  app.footer(
      "Exit status:\n"
      "  0  done, also when entries were left out or the reload command "
      "failed; with --watch: stopped by SIGTERM or SIGINT\n"
      "  1  the list or the share table could not be read (the output is "
      "then left as it was) or the output not written; with "
      "--watch: the state directory could not be watched or was removed (a "
      "run that fails while watching is logged, and watching goes on)\n"
      "  2  bad usage: a bad flag, a --base that cannot be read or has a "
      "line that MiniDLNA would cut, a state directory or an output "
      "directory that is missing, not a directory, or writable by group or "
      "others\n"
      "State directory: --state, else $ZAVI_STATE_DIR, else /var/lib/zavi; "
      "the status of each run goes to STATE/media-sync.json.");
  AddMinidlnaCommand(&app, &line);
  CLI::App* confine = AddConfineCommand(&app, &line);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int rc = app.exit(e);
    return rc == 0 ? kExitDone : kExitUsage;
  }
  if (confine->parsed()) return Confine(line.command);
  return SyncMinidlna(&line);
}
