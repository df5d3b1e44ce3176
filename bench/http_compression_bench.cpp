// What compression costs an HTTP get and what it saves on the wire: one
// served host, called on one kept connection in blocks of plain gets, gzip
// gets and br gets in turn (each block timed as a whole, so that no call
// is timed beside the one it is compared with and a slow spell of a shared
// machine weighs on one block, not on every ratio). x_gzip and x_br are the
// time of a compressed get over a plain one, *_bytes the reply bodies as
// they came on the wire.
#include <string>

#include <benchmark/benchmark.h>

#include "bench/bench_state.h"
#include "bench/floors.h"
#include "bench/served_host.h"
#include "bench/timing.h"

namespace zavi_bench {
namespace {

// One form of the get: what it asks for and what it got.
struct Form {
  const char* name;
  std::string ask;      // the Accept-Encoding line, or ""
  const char* coding;   // the Content-Encoding it must come in, or ""
  double seconds = 0;   // all its blocks
  size_t bytes = 0;     // its reply body on the wire
};

void BM_HttpGetCompressed(benchmark::State& state) {
  BenchState& bench = BenchState::For(static_cast<int>(state.range(0)), DiskRoot());
  bench.Use();
  ServedHost host(bench.dir());
  Form forms[] = {{"plain", "", ""},
                  {"gzip", "Accept-Encoding: gzip\r\n", "gzip"},
                  {"br", "Accept-Encoding: br\r\n", "br"}};
  // Calls per block: about half a second of work at either size.
  const int block = state.range(0) >= 100000 ? 2 : 10;
  std::string reply, head;
  for (Form& form : forms) {  // warm, and the sizes checked once
    Check(host.Send(kGetTarget, "", &reply, form.ask, &head) == 200, "first get");
    const std::string coding =
        std::string("\r\nContent-Encoding: ") + form.coding + "\r\n";
    Check(*form.coding == '\0'
              ? head.find("\r\nContent-Encoding:") == std::string::npos
              : head.find(coding) != std::string::npos,
          form.name);
    form.bytes = reply.size();
  }
  for (auto _ : state) {
    double iteration = 0;
    for (Form& form : forms) {
      bool ok = true;
      const double t = SecondsOf([&] {
        for (int i = 0; i < block; ++i)
          ok = host.Send(kGetTarget, "", &reply, form.ask) == 200 &&
               reply.size() == form.bytes && ok;
      });
      Check(ok, form.name);
      form.seconds += t;
      iteration += t;
    }
    state.SetIterationTime(iteration);
  }
  const double calls = static_cast<double>(state.iterations()) * block;
  for (const Form& form : forms) {
    state.counters[std::string(form.name) + "_ms"] = form.seconds / calls * 1e3;
    state.counters[std::string(form.name) + "_bytes"] = static_cast<double>(form.bytes);
  }
  state.counters["x_gzip"] = forms[1].seconds / forms[0].seconds;
  state.counters["x_br"] = forms[2].seconds / forms[0].seconds;
  state.counters["gzip_share"] =
      static_cast<double>(forms[1].bytes) / static_cast<double>(forms[0].bytes);
  state.counters["br_share"] =
      static_cast<double>(forms[2].bytes) / static_cast<double>(forms[0].bytes);
}
BENCHMARK(BM_HttpGetCompressed)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zavi_bench
