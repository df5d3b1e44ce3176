// A call served on its polling thread or by a worker.
#include "host/call_handoff.h"

#include <utility>

#include "host/dispatch.h"
#include "host/host_errors.h"

namespace webapi_host {
namespace {

// The connections of the polling thread that runs this.
thread_local unsigned connections_of_this_thread = 0;

// True when other connections are served by this polling thread (a call
// served here would hold them up).
bool SharesItsThread() { return connections_of_this_thread > 1; }

// A place for a call on this polling thread, held while it lives: none
// when its connection shares the thread, or when every polling thread but
// one is already serving a call.
class PollingCall {
 public:
  explicit PollingCall(const CallPlaces& places)
      : calls_(places.polling_calls) {
    if (SharesItsThread()) return;
    taken_ = calls_->fetch_add(1) < places.max_polling_calls;
    if (!taken_) calls_->fetch_sub(1);
  }
  ~PollingCall() {
    if (taken_) calls_->fetch_sub(1);
  }
  PollingCall(const PollingCall&) = delete;
  PollingCall& operator=(const PollingCall&) = delete;

  bool taken() const { return taken_; }

 private:
  std::atomic<unsigned>* calls_;
  bool taken_ = false;
};

// The reply to `call`, decoded and dispatched.
JsonReply ReplyTo(const ModuleRegistry& modules, HttpCall call,
                  AccessRecord* record) {
  ApiCall api_call;
  std::string error;
  const bool ok = CallFromHttpRequest(call.text, &api_call, &error);
  std::string().swap(call.text.body);  // decoded: freed before the call runs
  api_call.caller = std::move(call.caller);
  api_call.precondition = call.precondition;
  record->api = api_call.api;
  record->method = api_call.method;
  // Compressed here, so that the polling thread only sends it.
  return CallReplyOf(ok ? Dispatch(modules, api_call)
                        : HostErrorReply(kMalformedRequest, error),
                     call.coding);
}

}  // namespace

bool HandOffCall(const CallPlaces& places, MHD_Connection* connection,
                 HttpCall call, AccessRecord* record, CallSlot* slot) {
  {
    const PollingCall here(places);
    if (here.taken()) {
      slot->reply = ReplyTo(*places.modules, std::move(call), record);
      slot->ready = true;
      return true;
    }
  }
  MHD_suspend_connection(connection);
  const ModuleRegistry* modules = places.modules;
  places.workers->Post(
      [modules, connection, record, slot, call = std::move(call)]() mutable {
        slot->reply = ReplyTo(*modules, std::move(call), record);
        slot->ready = true;
        MHD_resume_connection(connection);
      });
  return false;
}

void CountConnection(void*, MHD_Connection*, void**,
                     MHD_ConnectionNotificationCode code) {
  if (code == MHD_CONNECTION_NOTIFY_STARTED)
    ++connections_of_this_thread;
  else if (connections_of_this_thread > 0)
    --connections_of_this_thread;
}

}  // namespace webapi_host
