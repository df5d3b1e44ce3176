// Host side of the contract: the request parameters that handlers on this
// thread have read since the host last cleared the record. With it the
// host tells a JSON type error in a value the client sent from a fault of
// the server's own.
#ifndef ZAVI_PLATFORM_PARAM_READS_H_
#define ZAVI_PLATFORM_PARAM_READS_H_

#include <string>
#include <vector>

#include "platform/webapi.h"

namespace zavi {

// Forgets the parameters read so far on this thread.
ZAVI_WEBAPI_EXPORT void ClearParamReads();

// Records that parameter `name` was handed to a handler on this thread.
ZAVI_WEBAPI_EXPORT void NoteParamRead(const std::string& name);

// The parameters read on this thread since ClearParamReads, each once, in
// the order first read.
ZAVI_WEBAPI_EXPORT std::vector<std::string> ParamReads();

}  // namespace zavi

#endif  // ZAVI_PLATFORM_PARAM_READS_H_
