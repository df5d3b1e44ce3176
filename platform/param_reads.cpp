// The request parameters read on each thread.
#include "platform/param_reads.h"

#include <algorithm>

namespace zavi {
namespace {

thread_local std::vector<std::string> param_reads;

}  // namespace

void ClearParamReads() { param_reads.clear(); }

void NoteParamRead(const std::string& name) {
  if (std::find(param_reads.begin(), param_reads.end(), name) ==
      param_reads.end())
    param_reads.push_back(name);
}

std::vector<std::string> ParamReads() { return param_reads; }

}  // namespace zavi
