// Accept-Encoding: a list of codings, each with an optional ";q=" weight.
#include "host/accept_encoding.h"

#include <algorithm>

#include "host/field_text.h"

namespace webapi_host {
namespace {

// A qvalue ("0", "0.5", "1", "1.000") in thousandths; -1 when it is none.
int QValue(std::string_view text) {
  if (text.empty() || text.size() > 5 || (text[0] != '0' && text[0] != '1'))
    return -1;
  int value = (text[0] - '0') * 1000;
  if (text.size() == 1) return value;
  if (text[1] != '.') return -1;
  int scale = 100;
  for (const char c : text.substr(2)) {
    if (c < '0' || c > '9' || (value == 1000 && c != '0')) return -1;
    value += (c - '0') * scale;
    scale /= 10;
  }
  return value;
}

// The weight after an element's coding ("q=0.5", the only parameter the
// grammar has), in thousandths; -1 when it is anything else.
int WeightOf(std::string_view param) {
  param = TrimSpace(param);
  const size_t eq = param.find('=');
  if (eq == std::string_view::npos || !EqualsNoCase(TrimSpace(param.substr(0, eq)), "q"))
    return -1;
  return QValue(TrimSpace(param.substr(eq + 1)));
}

}  // namespace

ContentCoding PreferredCoding(std::string_view accept_encoding) {
  // Weights of br, gzip and "*"; -1: not named.
  int br = -1, gzip = -1, any = -1;
  std::string_view rest = accept_encoding;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string_view element = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view()
                                           : rest.substr(comma + 1);
    const size_t semicolon = element.find(';');
    const std::string_view coding = TrimSpace(element.substr(0, semicolon));
    if (coding.empty()) continue;
    const int weight =
        semicolon == std::string_view::npos
            ? 1000
            : WeightOf(element.substr(semicolon + 1));
    const int taken = weight < 0 ? 0 : weight;
    if (EqualsNoCase(coding, "br"))
      br = taken;
    else if (EqualsNoCase(coding, "gzip") || EqualsNoCase(coding, "x-gzip"))
      gzip = std::max(gzip, taken);
    else if (coding == "*")
      any = taken;
  }
  if (br < 0) br = any;
  if (gzip < 0) gzip = any;
  if (br <= 0 && gzip <= 0) return ContentCoding::kIdentity;
  return br >= gzip ? ContentCoding::kBrotli : ContentCoding::kGzip;
}

}  // namespace webapi_host
