// What no get and no set can avoid, timed beside them in the same
// iterations so that their ratio holds on a noisy machine. JsonCpp's own
// reader and writer, as the product used before it had its own: so that
// figures compare across versions.
#ifndef ZAVI_BENCH_FLOORS_H_
#define ZAVI_BENCH_FLOORS_H_

#include <string>

#include "bench/bench_state.h"

namespace zavi_bench {

// Get: read indexfolder.json and parse it with JsonCpp, one stat of each
// folder, write the parsed list with JsonCpp's writer (one line), free
// the values.
void GetFloor(const BenchState& bench);

// Set: parse `body` (a JSON call whose params hold "folders") with JsonCpp,
// write its folders with JsonCpp's writer (indented, as stored) to a
// temporary file, flush it, rename it into place, flush the directory;
// the values freed.
void SetFloor(const BenchState& bench, const std::string& body);

// The JSON call that sets the bench's list.
std::string SetBody(const BenchState& bench);

}  // namespace zavi_bench

#endif  // ZAVI_BENCH_FLOORS_H_
