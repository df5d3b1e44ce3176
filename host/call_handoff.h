// The hand-off of a /webapi call whose body has all come: served at once
// on the polling thread that read it when its connection has that thread
// to itself and another polling thread is free, else by a worker, the
// connection suspended meanwhile. A call so waits for a worker where
// /healthz sees it, never behind a polling thread that a call holds.
#ifndef ZAVI_HOST_CALL_HANDOFF_H_
#define ZAVI_HOST_CALL_HANDOFF_H_

#include <microhttpd.h>

#include <atomic>
#include <string>

#include "host/access_log.h"
#include "host/compression.h"
#include "host/http_reply.h"
#include "host/http_request.h"
#include "host/module_registry.h"
#include "host/worker_pool.h"
#include "store/call_context.h"

namespace webapi_host {

// Where calls are served.
struct CallPlaces {
  const ModuleRegistry* modules;
  WorkerPool* workers;  // serve calls not served on their polling thread
  // Calls being served on a polling thread, and how many may be at once:
  // one polling thread fewer than there are, so that one is always free to
  // take new connections (and /healthz) while calls hold the others.
  std::atomic<unsigned>* polling_calls;
  unsigned max_polling_calls;
};

// A call as it came over HTTP, still to be decoded.
struct HttpCall {
  HttpRequestText text;
  std::string caller;  // "http ADDR"
  zavi::Precondition precondition;
  ContentCoding coding = ContentCoding::kIdentity;  // of its reply
};

// A call's reply as it is made: ready once `reply` holds it.
struct CallSlot {
  bool ready = false;
  JsonReply reply;
};

// Serves `call` of the request on `connection`, noting its API and method
// in *record. True when it was served here: *slot is ready. Else the
// connection is suspended, and a worker fills *slot and resumes it (the
// library then calls the request handler again, which sends the reply).
bool HandOffCall(const CallPlaces& places, MHD_Connection* connection,
                 HttpCall call, AccessRecord* record, CallSlot* slot);

// Counts the connections of the polling thread that runs it, as
// MHD_OPTION_NOTIFY_CONNECTION: the library opens and closes each
// connection on the thread that serves it.
void CountConnection(void* cls, MHD_Connection* connection, void** socket_cls,
                     MHD_ConnectionNotificationCode code);

}  // namespace webapi_host

#endif  // ZAVI_HOST_CALL_HANDOFF_H_
