// GET /healthz: 503 while every worker is held by a call for too long.
#include "host/health.h"

#include <string>

namespace webapi_host {

Json::Value HealthReply(WorkerPool& workers, int* status) {
  const bool stuck =
      workers.AllBusySince(WorkerPool::Clock::now() - kWorkersStuckAfter);
  Json::Value health(Json::objectValue);
  health["ok"] = !stuck;
  health["version"] = ZAVI_VERSION;
  if (stuck)
    health["message"] =
        "every worker has been busy with one call for over " +
        std::to_string(kWorkersStuckAfter.count()) +
        " s; calls cannot be served now";
  *status = stuck ? 503 : 200;
  return health;
}

}  // namespace webapi_host
