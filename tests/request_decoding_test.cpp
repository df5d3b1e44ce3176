// The host's decoding of what a request carries, without a server: form
// fields (query strings and form bodies), the call built from them, and
// the Range header of page files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "host/byte_range.h"
#include "host/form_decoding.h"
#include "host/http_request.h"

namespace {

using ::testing::HasSubstr;
using webapi_host::ByteRange;
using webapi_host::FormFields;

// These tests hand literal text to the host's decoders and compare the fields, the call or the
// byte range that comes out. Field decoding comes first, and the call test then shows the query
// string and a form body feeding one set of fields. Failures are checked by a false result and a
// part of the error text. The range test works on a size alone, with no file behind it.
TEST(FormDecodingTest, DecodesPercentAndPlusAndSkipsEmptyFields) {
  FormFields fields;
  std::string error;
  ASSERT_TRUE(webapi_host::DecodeFormFields(
      "a=1&&b=x+y%20z&c&%41%62=%e2%82%ac&d=%2B%26%3D", &fields, &error))
      << error;
  EXPECT_EQ(fields, (FormFields{{"a", "1"},
                                {"b", "x y z"},
                                {"c", ""},
                                {"Ab", "\xe2\x82\xac"},
                                {"d", "+&="}}));
}

// Repeats are found on decoded names: "%61" is "a", so "a=1&%61=2" gives that name twice. The byte
// of "%ff" cannot occur in UTF-8, and the message expected for it does not quote the name.
TEST(FormDecodingTest, RefusesBadEscapesEmptyNamesAndRepeats) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"a=%", "two hex digits"},
      {"a=%4", "two hex digits"},
      {"a=%g0", "two hex digits"},
      {"%zz=1", "two hex digits"},
      {"=1", "no name"},
      {"a=1&a=1", "\"a\" is given more than once"},
      {"a=1&%61=2", "\"a\" is given more than once"},
      {"%ff=1&%ff=2", "a field is given more than once"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FormFields fields;
    std::string error;
    EXPECT_FALSE(webapi_host::DecodeFormFields(c.text, &fields, &error));
    EXPECT_THAT(error, HasSubstr(c.message));
  }
}

// A field in the query string and again in a form body is a repeat too.
TEST(HttpRequestTest, FieldsOfQueryAndFormBodyMustNotRepeat) {
  webapi_host::HttpRequestText req;
  req.method = "POST";
  req.query = "api=A&version=1";
  req.content_type = "application/x-www-form-urlencoded; charset=utf-8";
  req.body = "method=get&x=%5B1%5D";
  webapi_host::ApiCall call;
  std::string error;
  ASSERT_TRUE(webapi_host::CallFromHttpRequest(req, &call, &error)) << error;
  EXPECT_EQ(call.api, "A");
  EXPECT_EQ(call.version, 1);
  EXPECT_EQ(call.method, "get");

  // "version" now stands once in the query and once in the body; neither repeats it alone.
  req.body = "version=2&method=get";
  EXPECT_FALSE(webapi_host::CallFromHttpRequest(req, &call, &error));
  EXPECT_THAT(error, HasSubstr("\"version\" is given more than once"));

  // A body of another type is not read as fields.
  req.content_type = "text/plain";
  EXPECT_FALSE(webapi_host::CallFromHttpRequest(req, &call, &error));
  EXPECT_THAT(error, HasSubstr("\"method\" is missing"));
}

TEST(ByteRangeTest, OneRangeIsHonouredAndAnythingElseIsTheWholeFile) {
  struct Case {
    const char* header;
    ByteRange::Kind kind;
    size_t first, last;
  } cases[] = {
      {"bytes=0-0", ByteRange::kPart, 0, 0},
      {"bytes=2-4", ByteRange::kPart, 2, 4},
      {"bytes=5-", ByteRange::kPart, 5, 9},
      {"bytes=3-99", ByteRange::kPart, 3, 9},
      {"bytes=-3", ByteRange::kPart, 7, 9},
      {"bytes=-30", ByteRange::kPart, 0, 9},
      {"bytes=10-", ByteRange::kUnsatisfiable, 0, 0},
      {"bytes=-0", ByteRange::kUnsatisfiable, 0, 0},
      {"", ByteRange::kWhole, 0, 0},
      {"bytes=0-1,3-4", ByteRange::kWhole, 0, 0},
      {"bytes=4-2", ByteRange::kWhole, 0, 0},
      {"bytes=-", ByteRange::kWhole, 0, 0},
      {"bytes= 1-2", ByteRange::kWhole, 0, 0},
      {"items=1-2", ByteRange::kWhole, 0, 0},
      {"bytes=99999999999999999999999-", ByteRange::kWhole, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    // The size is 10, so the last byte is 9: "bytes=3-99" is cut to 3 to 9, and "bytes=-30",
    // longer than the file, starts at 0.
    const ByteRange range = webapi_host::ParseByteRange(c.header, 10);
    EXPECT_EQ(range.kind, c.kind);
    // Offsets matter just for a part; the zeros in the other rows are fillers.
    if (c.kind == ByteRange::kPart) {
      EXPECT_EQ(range.first, c.first);
      EXPECT_EQ(range.last, c.last);
    }
  }
  // An empty file has no byte 0, so even the range from 0 cannot be met.
  EXPECT_EQ(webapi_host::ParseByteRange("bytes=0-", 0).kind,
            ByteRange::kUnsatisfiable);
}

}  // namespace
