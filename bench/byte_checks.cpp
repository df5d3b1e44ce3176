// The byte-for-byte checks of the floors and the limits against the host.
#include "bench/byte_checks.h"

#include "bench/bench_state.h"

namespace zavi_bench {

// Holds the output of a floor and a limit against the host's: for a get the returned strings, for
// a set the files both leave behind. The body passed must be the one that made the expected list.
void CheckGetBytes(GetFloor* floor, GetLimit* limit, const std::string& reply) {
  Check(floor->Run() == reply, "the get floor's reply is the host's, byte for byte");
  Check(limit->Run() == reply, "the get limit's reply is the host's, byte for byte");
}

void CheckSetBytes(SetFloor* floor, SetLimit* limit, const std::string& body,
                   const std::string& stored) {
  floor->Run(body);
  limit->Run(body);
  Check(FileBytes(floor->written_path()) == stored,
        "the set floor's file is the host's, byte for byte");
  Check(FileBytes(limit->written_path()) == stored,
        "the set limit's file is the host's, byte for byte");
}

}  // namespace zavi_bench
