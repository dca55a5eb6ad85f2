// The member-centre login request.
#include <gtest/gtest.h>

#include "platform/member_login.hpp"

namespace tessaloy {
namespace {

// Form values are percent-encoded, so a password with form characters stays one field.
TEST(MemberCentreLogin, BodyKeepsEveryValueInItsField) {
  EXPECT_EQ(MemberCentreLoginBody("demo", "secret"), "username=demo&password=secret");
  EXPECT_EQ(MemberCentreLoginBody(" 张", "a&b=c+d%e f"),
            "username=%20%E5%BC%A0&password=a%26b%3Dc%2Bd%25e%20f");
  EXPECT_EQ(MemberCentreLoginUrl("127.0.0.1:8080"), "http://127.0.0.1:8080/Login/index.html");
}

}  // namespace
}  // namespace tessaloy
