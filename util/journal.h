// Whether standard error is already the systemd journal.
#ifndef ZAVI_UTIL_JOURNAL_H_
#define ZAVI_UTIL_JOURNAL_H_

namespace zavi {

// True when $JOURNAL_STREAM ("DEVICE:INODE", as systemd sets it for a
// service whose output goes to the journal) names the file that standard
// error is open on. Log lines then need no copy on standard error.
bool StderrIsJournal();

}  // namespace zavi

#endif  // ZAVI_UTIL_JOURNAL_H_
