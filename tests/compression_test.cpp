// Replies compressed for clients that ask: which coding Accept-Encoding
// chooses (q-values, "*", x-gzip), the encoders' output decoded again with
// zlib and brotli, and `webapi-host serve` itself: API replies and page
// files in gzip and br, decoded to the plain reply's bytes, with Vary, the
// list's ETag unchanged (If-Match keeps working), page ETags and 304 per
// form, HEAD with the headers of GET, Range answered from the plain file,
// small replies plain; and curl --compressed as a real client.
#include <brotli/decode.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/accept_encoding.h"
#include "host/compression.h"
#include "tests/support/process.h"
#include "tests/support/raw_http.h"
#include "tests/support/served_host_test.h"
#include "tests/support/temp_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using webapi_host::Compress;
using webapi_host::ContentCoding;
using webapi_host::Effort;
using webapi_host::PreferredCoding;
using zavi_test::RawConnection;
using zavi_test::RawReply;

// `coded` decoded from `coding` ("gzip", "br"); "<undecodable>" on error.
std::string Decode(const std::string& coding, const std::string& coded) {
  std::string out;
  char buffer[1 << 16];
  if (coding == "gzip") {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return "<undecodable>";
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(coded.data()));
    z.avail_in = static_cast<uInt>(coded.size());
    int status = Z_OK;
    while (status == Z_OK) {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      status = inflate(&z, Z_NO_FLUSH);
      out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    return status == Z_STREAM_END && z.avail_in == 0 ? out : "<undecodable>";
  }
  if (coding == "br") {
    BrotliDecoderState* state =
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    size_t avail_in = coded.size();
    const auto* next_in = reinterpret_cast<const uint8_t*>(coded.data());
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      size_t avail_out = sizeof buffer;
      auto* next_out = reinterpret_cast<uint8_t*>(buffer);
      result = BrotliDecoderDecompressStream(state, &avail_in, &next_in,
                                             &avail_out, &next_out, nullptr);
      out.append(buffer, sizeof buffer - avail_out);
    }
    BrotliDecoderDestroyInstance(state);
    return result == BROTLI_DECODER_RESULT_SUCCESS && avail_in == 0
               ? out
               : "<undecodable>";
  }
  return "<no such coding: " + coding + ">";
}

// The value of header `name` in a reply head ("" when absent).
std::string HeaderIn(const std::string& head, const std::string& name) {
  const std::string field = "\r\n" + name + ": ";
  const size_t at = head.find(field);
  if (at == std::string::npos) return "";
  const size_t start = at + field.size();
  return head.substr(start, head.find("\r\n", start) - start);
}

TEST(AcceptEncodingTest, ChoosesTheCodingOfTheHighestWeight) {
  const ContentCoding identity = ContentCoding::kIdentity;
  const ContentCoding gzip = ContentCoding::kGzip;
  const ContentCoding br = ContentCoding::kBrotli;
  struct Case {
    const char* accept_encoding;
    ContentCoding coding;
  } cases[] = {
      {"", identity},
      {"identity", identity},
      {"deflate", identity},
      {"gzip", gzip},
      {"GZIP", gzip},
      {"x-gzip", gzip},
      {"br", br},
      {"gzip, deflate, br", br},  // a browser's: br on a tie
      {"br;q=0.5, gzip", gzip},
      {"gzip;q=0.8,br;q=0.9", br},
      {"gzip ; q=1.0 , br ; q=0.999", gzip},
      {"br;q=0, gzip;q=0", identity},
      {"gzip;q=0", identity},
      {"*", br},
      {"*;q=0", identity},
      {"*, br;q=0", gzip},
      {"gzip;q=0.5, *;q=0.7", br},
      {"identity;q=0", identity},  // nothing else offered: sent as it is
      {"gzip;q=2", identity},      // not a q-value: not acceptable
      {"gzip;q=abc", identity},
      {"gzip;q=1.001", identity},
      {"gzip;q=0.0001", identity},
      {"gzip;level=9", identity},  // a parameter of no weight
      {",, gzip ,", gzip},
      {"brotli, gzips", identity},
      {",gzip;q=0.1", gzip},  // as the host joins several fields
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accept_encoding);
    EXPECT_EQ(PreferredCoding(c.accept_encoding), c.coding);
  }
}

// What the encoders write decodes to the input, across the parts it is
// fed in (256 KiB) and for text that does not compress.
TEST(CompressionTest, DecodesToTheInput) {
  std::string json;
  while (json.size() < (600u << 10))
    json += R"({"path":"/photo/a)" + std::to_string(json.size()) +
            R"(","types":["photo"]},)";
  std::string noise(300u << 10, '\0');
  uint32_t x = 1;
  for (char& c : noise) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
  for (const ContentCoding coding : {ContentCoding::kGzip, ContentCoding::kBrotli})
    for (const Effort effort : {Effort::kFast, Effort::kSmallest})
      for (const std::string& text :
           {std::string(), std::string("x"), json.substr(0, 1000), json, noise}) {
        SCOPED_TRACE(std::string(webapi_host::CodingName(coding)) + " " +
                     std::to_string(text.size()));
        std::string coded;
        ASSERT_TRUE(Compress(coding, effort, text, &coded));
        EXPECT_EQ(Decode(webapi_host::CodingName(coding), coded), text);
        if (text.size() == json.size()) {
          EXPECT_LT(coded.size(), text.size() / 4);
        }
      }
}

class ServedCompressionTest : public zavi_test::ServedHostTest {
 protected:
  void SetUp() override {
    ServedHostTest::SetUp();
    const std::string photo = AddShare("photo");
    Json::Value folders(Json::arrayValue);
    for (int i = 0; i < 2000; ++i) {
      const std::string name = "album" + std::to_string(i);
      if (i % 2 == 0) zavi_test::MakeDirs(photo + "/" + name);
      Json::Value entry(Json::objectValue);
      entry["path"] = "/photo/" + name;
      entry["photo"] = true;
      entry["music"] = i % 3 == 0;
      entry["video"] = false;
      entry["default"] = false;
      folders.append(entry);
    }
    WriteConf(folders);
    Start();
    plain_ = Exchange("GET", Query("get"), "");  // the first get: no history write later
    ASSERT_EQ(plain_.status, 200);
  }

  // One request on a connection of its own, with `extra` header lines.
  RawReply Exchange(const std::string& method, const std::string& target,
                    const std::string& extra) {
    RawConnection connection(port_);
    connection.Send(method + " " + target + " HTTP/1.1\r\nHost: x\r\n" +
                    "Authorization: Bearer " + Token() + "\r\n" + extra +
                    "\r\n");
    return connection.Read(10, method == "HEAD");
  }

  RawReply plain_;
};

TEST_F(ServedCompressionTest, ApiRepliesComeInTheCodingAskedFor) {
  ASSERT_GT(plain_.body.size(), 100000u);
  EXPECT_EQ(HeaderIn(plain_.head, "Content-Encoding"), "");
  EXPECT_EQ(HeaderIn(plain_.head, "Vary"), "Accept-Encoding");
  const std::string etag = HeaderIn(plain_.head, "ETag");
  ASSERT_FALSE(etag.empty());
  struct Case {
    const char* accept_encoding;
    const char* coding;  // "" for the plain reply
  } cases[] = {
      {"Accept-Encoding: gzip\r\n", "gzip"},
      {"Accept-Encoding: br\r\n", "br"},
      {"Accept-Encoding: gzip, deflate, br\r\n", "br"},
      {"Accept-Encoding: br;q=0.1, gzip;q=0.9\r\n", "gzip"},
      {"Accept-Encoding: deflate\r\n", ""},
      {"Accept-Encoding: gzip;q=0, br;q=0\r\n", ""},
      // Two fields are one list.
      {"Accept-Encoding: br;q=0.2\r\nAccept-Encoding: gzip;q=0.5\r\n", "gzip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accept_encoding);
    const RawReply reply = Exchange("GET", Query("get"), c.accept_encoding);
    ASSERT_EQ(reply.status, 200) << reply.head;
    EXPECT_EQ(HeaderIn(reply.head, "Content-Encoding"), c.coding);
    EXPECT_EQ(HeaderIn(reply.head, "Vary"), "Accept-Encoding");
    EXPECT_EQ(HeaderIn(reply.head, "ETag"), etag);  // the list's revision
    if (*c.coding == '\0') {
      EXPECT_EQ(reply.body, plain_.body);
    } else {
      EXPECT_LT(reply.body.size(), plain_.body.size() / 4);
      EXPECT_EQ(Decode(c.coding, reply.body), plain_.body);
    }
  }
}

// A call served by a worker (idle connections on every polling thread send
// calls there) is compressed there alike.
TEST_F(ServedCompressionTest, CallsServedByAWorkerAreCompressedToo) {
  std::vector<std::unique_ptr<RawConnection>> idle;  // within --max-per-ip
  for (int i = 0; i < 60; ++i)
    idle.push_back(std::make_unique<RawConnection>(port_));
  for (const char* coding : {"gzip", "br"}) {
    SCOPED_TRACE(coding);
    const RawReply reply = Exchange(
        "GET", Query("get"), std::string("Accept-Encoding: ") + coding + "\r\n");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(HeaderIn(reply.head, "Content-Encoding"), coding);
    EXPECT_EQ(HeaderIn(reply.head, "Vary"), "Accept-Encoding");
    EXPECT_EQ(Decode(coding, reply.body), plain_.body);
  }
}

// The ETag of a compressed get is the list's revision: a set with it in
// If-Match is applied, one with an older revision is refused.
TEST_F(ServedCompressionTest, IfMatchTakesTheEtagOfACompressedGet) {
  const RawReply get = Exchange("GET", Query("get"), "Accept-Encoding: br\r\n");
  ASSERT_EQ(HeaderIn(get.head, "Content-Encoding"), "br");
  const std::string etag = HeaderIn(get.head, "ETag");
  const std::string set = Query("set") +
                          "&folders=%5B%7B%22path%22%3A%22%2Fphoto%22%2C%22types"
                          "%22%3A%5B%22photo%22%5D%7D%5D";
  const RawReply applied = Exchange("GET", set,
                                    "Accept-Encoding: gzip\r\nIf-Match: " +
                                        etag + "\r\n");
  EXPECT_EQ(applied.status, 200) << applied.head << applied.body;
  EXPECT_EQ(zavi_test::ParseJsonOrFail(applied.body)["ok"], true);
  EXPECT_EQ(ReadConf().size(), 1u);
  const RawReply refused =
      Exchange("GET", set, "Accept-Encoding: gzip\r\nIf-Match: " + etag + "\r\n");
  EXPECT_EQ(refused.status, 412) << refused.body;
}

// Replies below the threshold stay plain, whatever was asked.
TEST_F(ServedCompressionTest, SmallRepliesStayPlain) {
  const RawReply reply =
      Exchange("GET", Query("nosuchmethod"), "Accept-Encoding: gzip, br\r\n");
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(HeaderIn(reply.head, "Content-Encoding"), "");
  EXPECT_EQ(zavi_test::ParseJsonOrFail(reply.body)["error"]["code"], 103);
  const RawReply health = Exchange("GET", "/healthz", "Accept-Encoding: gzip\r\n");
  EXPECT_EQ(HeaderIn(health.head, "Content-Encoding"), "");
  const RawReply icon = Exchange("GET", "/favicon.svg", "Accept-Encoding: br\r\n");
  EXPECT_EQ(icon.status, 200);
  EXPECT_EQ(HeaderIn(icon.head, "Content-Encoding"), "");
  EXPECT_LT(icon.body.size(), webapi_host::kMinCompressedBytes);
}

// A page file in each form: its own ETag, 304 for that ETag only with the
// same coding asked for, HEAD with GET's headers, Range from the plain file.
TEST_F(ServedCompressionTest, PageFilesComeInEachFormWithItsOwnEtag) {
  const RawReply plain = Exchange("GET", "/app.js", "");
  ASSERT_EQ(plain.status, 200);
  EXPECT_EQ(HeaderIn(plain.head, "Vary"), "Accept-Encoding");
  EXPECT_EQ(HeaderIn(plain.head, "Accept-Ranges"), "bytes");
  const std::string plain_etag = HeaderIn(plain.head, "ETag");
  std::vector<std::string> etags = {plain_etag};
  for (const std::string coding : {"gzip", "br"}) {
    SCOPED_TRACE(coding);
    const std::string ask = "Accept-Encoding: " + coding + "\r\n";
    const RawReply coded = Exchange("GET", "/app.js", ask);
    ASSERT_EQ(coded.status, 200);
    EXPECT_EQ(HeaderIn(coded.head, "Content-Encoding"), coding);
    EXPECT_EQ(HeaderIn(coded.head, "Vary"), "Accept-Encoding");
    EXPECT_EQ(HeaderIn(coded.head, "Accept-Ranges"), "");
    EXPECT_EQ(Decode(coding, coded.body), plain.body);
    const std::string etag = HeaderIn(coded.head, "ETag");
    EXPECT_THAT(etags, Not(::testing::Contains(etag)));
    etags.push_back(etag);

    const RawReply head = Exchange("HEAD", "/app.js", ask);
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.empty());
    for (const char* name : {"Content-Length", "Content-Encoding", "ETag", "Vary"})
      EXPECT_EQ(HeaderIn(head.head, name), HeaderIn(coded.head, name)) << name;

    const RawReply cached =
        Exchange("GET", "/app.js", ask + "If-None-Match: " + etag + "\r\n");
    EXPECT_EQ(cached.status, 304);
    EXPECT_EQ(HeaderIn(cached.head, "ETag"), etag);
    EXPECT_EQ(HeaderIn(cached.head, "Vary"), "Accept-Encoding");
    // The same ETag from a client that now asks for the plain file: that
    // is another form, sent whole.
    const RawReply other =
        Exchange("GET", "/app.js", "If-None-Match: " + etag + "\r\n");
    EXPECT_EQ(other.status, 200);
    EXPECT_EQ(other.body, plain.body);

    // A range is of the plain file, whatever coding is asked for.
    const RawReply part =
        Exchange("GET", "/app.js", ask + "Range: bytes=10-19\r\n");
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(HeaderIn(part.head, "Content-Encoding"), "");
    EXPECT_EQ(HeaderIn(part.head, "ETag"), plain_etag);
    EXPECT_EQ(part.body, plain.body.substr(10, 10));
    // If-Range naming a compressed form: the range does not apply, and
    // the whole file comes in the coding asked for.
    const RawReply whole = Exchange(
        "GET", "/app.js",
        ask + "Range: bytes=10-19\r\nIf-Range: " + etag + "\r\n");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(HeaderIn(whole.head, "Content-Encoding"), coding);
    EXPECT_EQ(Decode(coding, whole.body), plain.body);
  }
}

// curl, a client nobody here wrote, decodes the reply to the plain bytes.
TEST_F(ServedCompressionTest, CurlDecodesTheCompressedReply) {
  const std::string url = "http://127.0.0.1:" + std::to_string(port_) + Query("get");
  for (const char* coding : {"gzip", "br"}) {
    SCOPED_TRACE(coding);
    const zavi_test::ProcessResult curl = zavi_test::RunProcess(
        {"/usr/bin/curl", "-sS", "--fail", "--compressed", "-H",
         std::string("Accept-Encoding: ") + coding, "-H",
         "Authorization: Bearer " + Token(), "-w", "\n%{size_download}", url});
    ASSERT_EQ(curl.exit_code, 0) << curl.err;
    const size_t last = curl.out.rfind('\n');
    EXPECT_EQ(curl.out.substr(0, last), plain_.body);
    EXPECT_LT(std::stoul(curl.out.substr(last + 1)), plain_.body.size() / 4);
  }
}

}  // namespace
