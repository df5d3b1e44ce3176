// GET /healthz: whether the server can serve calls now.
#ifndef ZAVI_HOST_HEALTH_H_
#define ZAVI_HOST_HEALTH_H_

#include <chrono>

#include <json/value.h>

#include "host/worker_pool.h"

namespace webapi_host {

// How long a call may wait for a worker, or every worker be held by one
// call each, before the server says it cannot serve calls.
constexpr std::chrono::seconds kWorkersStuckAfter{10};

// The reply to GET /healthz, and its status in *status: 200 with
// {"ok": true, "version": V}, or 503 with "ok" false and a "message" when
// a call has waited for a worker for over kWorkersStuckAfter, or every
// worker has been busy with one call for that long.
Json::Value HealthReply(WorkerPool& workers, int* status);

}  // namespace webapi_host

#endif  // ZAVI_HOST_HEALTH_H_
