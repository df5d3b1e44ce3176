// GET /healthz: 503 while a call waits for a worker for too long, or every
// worker is held by a call for too long.
#include "host/health.h"

#include <string>

namespace webapi_host {

Json::Value HealthReply(WorkerPool& workers, int* status) {
  const WorkerPool::Clock::time_point limit =
      WorkerPool::Clock::now() - kWorkersStuckAfter;
  const std::string seconds = std::to_string(kWorkersStuckAfter.count());
  std::string why;
  if (workers.OldestWaiting() < limit)
    why = "a call has waited for a worker for over " + seconds + " s";
  else if (workers.AllBusySince(limit))
    why = "every worker has been busy with one call for over " + seconds +
          " s";
  const bool stuck = !why.empty();
  Json::Value health(Json::objectValue);
  health["ok"] = !stuck;
  health["version"] = ZAVI_VERSION;
  if (stuck) health["message"] = why + "; calls cannot be served now";
  *status = stuck ? 503 : 200;
  return health;
}

}  // namespace webapi_host
