// The checks made before a floor or a limit is timed: it must make the
// host's bytes, so that it does the work the product must do.
#ifndef ZAVI_BENCH_BYTE_CHECKS_H_
#define ZAVI_BENCH_BYTE_CHECKS_H_

#include <string>

#include "bench/floors.h"
#include "bench/limits.h"

namespace zavi_bench {

// Aborts unless `floor` and `limit` each reply `reply`, the host's reply
// to a get, byte for byte.
void CheckGetBytes(GetFloor* floor, GetLimit* limit, const std::string& reply);

// Runs `floor` and `limit` once on the set `body` and aborts unless each
// wrote `stored`, the list file the host wrote for it, byte for byte.
void CheckSetBytes(SetFloor* floor, SetLimit* limit, const std::string& body,
                   const std::string& stored);

}  // namespace zavi_bench

#endif  // ZAVI_BENCH_BYTE_CHECKS_H_
