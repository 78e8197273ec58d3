#include "auth/digest_check.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

enum class Outcome { kMatch, kMismatch, kUnusable };

struct HeaderCase {
  const char* what;
  std::string header;
  const char* password;
  const char* method;
  Outcome outcome;
  const char* errorNames = "";  // kUnusable: what the error must mention
};

// RFC 7616 section 3.9.1 as printed there.
const std::string kRfcMd5 =
    "Authorization: Digest username=\"Mufasa\",\r\n"
    "       realm=\"http-auth@example.org\",\r\n"
    "       uri=\"/dir/index.html\",\r\n"
    "       algorithm=MD5,\r\n"
    "       nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\",\r\n"
    "       nc=00000001,\r\n"
    "       cnonce=\"f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ\",\r\n"
    "       qop=auth,\r\n"
    "       response=\"8ca523f5e9506fed4657c9700eebdbec\",\r\n"
    "       opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"\r\n";
const std::string kRfcSha256 =
    "Authorization: Digest username=\"Mufasa\",\n"
    "       realm=\"http-auth@example.org\",\n"
    "       uri=\"/dir/index.html\",\n"
    "       algorithm=SHA-256,\n"
    "       nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\",\n"
    "       nc=00000001,\n"
    "       cnonce=\"f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ\",\n"
    "       qop=auth,\n"
    "       response=\"753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1\",\n"
    "       opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"";
const std::string kNonces =
    "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", cnonce=\"f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ\"";
const std::string kSip =
    "Authorization: Digest username=\"bob\", realm=\"biloxi.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
    "uri=\"sip:biloxi.com\", qop=auth, nc=00000001, cnonce=\"0a4f113b\", "
    "response=\"9e2d1006810044fd79f39476209ae31a\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\", algorithm=MD5";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

TEST(DigestCheck, HeaderTexts) {
  const HeaderCase cases[] = {
      {"RFC 7616 MD5", kRfcMd5, "Circle of Life", "GET", Outcome::kMatch},
      {"RFC 7616 SHA-256", kRfcSha256, "Circle of Life", "GET", Outcome::kMatch},
      {"reordered", "Digest response=\"8ca523f5e9506fed4657c9700eebdbec\", qop=auth, nc=00000001, " + kNonces +
                        ", uri=\"/dir/index.html\", realm=\"http-auth@example.org\", username=\"Mufasa\"",
       "Circle of Life", "GET", Outcome::kMatch},
      {"upper-case names, Digest absent, Proxy-",
       "Proxy-Authorization: USERNAME=\"Mufasa\",REALM=\"http-auth@example.org\",URI=\"/dir/index.html\",QOP=auth,"
       "NC=00000001,Nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\",CNonce=\"f2/wE4q74E6zIJEtWaHKaf5wv/"
       "H5QzzpXusqGemxURZJ\",Response=\"8ca523f5e9506fed4657c9700eebdbec\"",
       "Circle of Life", "GET", Outcome::kMatch},
      {"escaped quotes", "digest username=\"Mu\\\"fa\\\\sa\", realm=\"http-auth@example.org\", uri=\"/dir/index.html\", "
                          "qop=auth, nc=00000001, " + kNonces + ", response=\"b15f41efb4ce71311ff72c19b5aec125\"",
       "Circle of Life", "GET", Outcome::kMatch},
      {"comma inside the realm", "username=\"Mufasa\", realm=\"example.org, sales\", uri=\"/dir/index.html\", qop=auth, "
                                 "nc=00000001, " + kNonces + ", response=\"ad1ecd3448ff0abb05bcd87e900e9ce8\"",
       "Circle of Life", "GET", Outcome::kMatch},
      {"SIP, algorithm unquoted", kSip, "zanzibar", "REGISTER", Outcome::kMatch},
      {"wrong password", kSip, "zanzibaR", "REGISTER", Outcome::kMismatch},
      {"response in capitals", Replaced(kRfcMd5, "8ca523f5e9506fed4657c9700eebdbec", "8CA523F5E9506FED4657C9700EEBDBEC"),
       "Circle of Life", "GET", Outcome::kMatch},
      {"a control byte for a digit", Replaced(kRfcMd5, "8ca523f5e9506fed4657c9700eebdbec", "8ca523f5e9506fed4657c97\x10"
                                                                                           "0eebdbec"),
       "Circle of Life", "GET", Outcome::kMismatch},
      {"nc not 8 hex digits", Replaced(kRfcMd5, "nc=00000001", "nc=1"), "Circle of Life", "GET", Outcome::kUnusable,
       "nc"},
      {"missing nc with qop", "Digest username=\"Mufasa\", realm=\"r\", uri=\"/\", qop=auth, " + kNonces +
                                  ", response=\"8ca523f5e9506fed4657c9700eebdbec\"",
       "Circle of Life", "GET", Outcome::kUnusable, "nc"},
      {"missing uri", "Digest username=\"Mufasa\", realm=\"r\", nonce=\"n\", response=\"0\"", "p", "GET",
       Outcome::kUnusable, "uri"},
      {"unknown algorithm", Replaced(kSip, "algorithm=MD5", "algorithm=SHA-1"), "zanzibar", "REGISTER",
       Outcome::kUnusable, "SHA-1"},
      {"a parameter twice", kSip + ", Realm=\"x\"", "zanzibar", "REGISTER", Outcome::kUnusable, "realm"},
      {"garbage", "\x01\xff garbage \"", "p", "GET", Outcome::kUnusable, "parameter name"},
      {"unterminated quote", "Digest username=\"Mufasa", "p", "GET", Outcome::kUnusable, "never ends"},
      {"a broken fold", "Digest username=\"Mufasa\",\r\nrealm=\"r\"", "p", "GET", Outcome::kUnusable, "line break"},
      {"Basic", "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==", "p", "GET", Outcome::kUnusable, "Basic"},
  };
  for (const HeaderCase& c : cases) {
    DigestCheck check;
    std::string error;
    const bool read = CheckDigestHeader(c.header, {c.password, c.method, {}, {}}, check, &error);
    const Outcome outcome = !read ? Outcome::kUnusable : check.matches ? Outcome::kMatch : Outcome::kMismatch;
    EXPECT_EQ(outcome, c.outcome) << c.what << ": " << error;
    EXPECT_NE(error.find(c.errorNames), std::string::npos) << c.what << ": " << error;
  }
}

TEST(DigestCheck, LegacySessionKeyIsNamedWhenItExplainsAMismatch) {
  const std::string header = Replaced(Replaced(kSip, "algorithm=MD5", "algorithm=MD5-sess"),
                                      "9e2d1006810044fd79f39476209ae31a", "0216a0abb3caa7e3ef933cdd337e5d17");
  DigestCheck check;
  std::string error;
  ASSERT_TRUE(CheckDigestHeader(header, {"zanzibar", "REGISTER", {}, {}}, check, &error)) << error;
  EXPECT_FALSE(check.matches);
  EXPECT_EQ(check.expected, "d20652dbd76d31d860900c50052719f5");
  EXPECT_TRUE(check.legacyMatches);
}

TEST(DigestCheck, UserhashNeedsTheRealNameAndComparesItsHash) {
  // RFC 7616's SHA-512-256 example with the values real SHA-512/256 gives
  // (the RFC printed those of a cut SHA-512).
  const std::string header =
      "Digest username=\"793263caabb707a56211940d90411ea4a575adeccb7e360aeb624ed06ece9b0b\", "
      "realm=\"api@example.org\", uri=\"/doe.json\", algorithm=SHA-512-256, "
      "nonce=\"5TsQWLVdgBdmrQ0XsxbDODV+57QdFR34I9HAbC/RVvkK\", nc=00000001, "
      "cnonce=\"NTg6RKcb9boFIAS3KrFK9BGeh+iDa/sm6jUMp2wds69v\", qop=auth, "
      "response=\"3798d4131c277846293534c3edc11bd8a5e4cdcbff78b05db9d95eeb1cec68a5\", userhash=true";
  DigestCheck check;
  std::string error;
  EXPECT_FALSE(CheckDigestHeader(header, {"Secret, or not?", "GET", {}, {}}, check, &error));
  EXPECT_NE(error.find("userhash"), std::string::npos);
  ASSERT_TRUE(CheckDigestHeader(header, {"Secret, or not?", "GET", "J\xC3\xA4s\xC3\xB8n Doe", {}}, check, &error));
  EXPECT_TRUE(check.matches);
  ASSERT_TRUE(CheckDigestHeader(header, {"Secret, or not?", "GET", "Jason Doe", {}}, check, &error));
  EXPECT_FALSE(check.userHashMatches);
}

}  // namespace
}  // namespace quorvane
