/*
 * Checks Digest authentication in two steps without a server: a challenge header is parsed into a
 * struct, and that struct together with the request data yields the Authorization value. Both
 * steps return either a value or an error text, so success is asserted before the value is used.
 * The client nonce is passed in by the caller, which keeps the expected hashes repeatable.
 */
#include "host/DigestAuth.h"

#include <gtest/gtest.h>

namespace quillmar::host {
namespace {

// RFC 7616, section 3.9.1: the SHA-256 and MD5 examples.
TEST(DigestAuthTest, computesTheRfcExamples) {
    auto challenge = parseDigestChallenge(
        "Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", algorithm=SHA-256, "
        "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
        "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"");
    ASSERT_TRUE(challenge) << challenge.error();
    EXPECT_EQ(challenge->qop, (std::vector<std::string>{"auth", "auth-int"}));
    const DigestInput input{"Mufasa", "Circle of Life",
                            "GET",    "/dir/index.html",
                            "",       "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ"};
    auto sha256 = digestAuthorization(*challenge, input);
    ASSERT_TRUE(sha256) << sha256.error();
    EXPECT_NE(sha256->find("response=\"753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1\""),
              std::string::npos)
        << *sha256;
    // Of the two offered qop values plain auth is taken, and the nonce count starts at 1, written
    // as eight digits.
    EXPECT_NE(sha256->find("qop=auth, nc=00000001"), std::string::npos) << *sha256;

    challenge->algorithm = "MD5";
    auto md5 = digestAuthorization(*challenge, input);
    ASSERT_TRUE(md5);
    EXPECT_NE(md5->find("response=\"8ca523f5e9506fed4657c9700eebdbec\""), std::string::npos) << *md5;
}

TEST(DigestAuthTest, refusesWhatItCannotReadOrCompute) {
    // In order: no nonce, a stray quote after the realm, a parameter without a name, and another
    // scheme.
    for (const char* bad :
         {"Digest realm=\"x\"", "Digest realm=\"unterminated, nonce=\"n\"", "Digest =x", "Basic realm=x"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseDigestChallenge(bad));
    }
    // Parsing accepts an unknown algorithm name; the refusal comes when the response is computed.
    auto challenge = parseDigestChallenge("Digest realm=\"r\", nonce=\"n\", algorithm=SHA-1");
    ASSERT_TRUE(challenge);
    auto refused = digestAuthorization(*challenge, DigestInput{"u", "p", "GET", "/", "", "c"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "unsupported algorithm SHA-1");
}

}  // namespace
}  // namespace quillmar::host
