#include "Account/SignInModel.h"

#include "SignInFixture.h"

namespace vorlen::test {
namespace {

class SignInModelTest : public SignInFixture {};

TEST_F(SignInModelTest, OneSendAtATimeAndTheResendCountdownStops)
{
    server.route("POST /auth/v1/otp", {200, "{}"});
    SignInModel model(account->client());
    QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    model.setClockForTesting([&now] { return now; });
    EXPECT_EQ(model.resendIn(), 0);
    model.setEmail(QStringLiteral(" \n Ada@Example.org\t"));
    EXPECT_TRUE(model.emailLooksValid());
    model.sendCode();
    model.sendCode();
    ASSERT_TRUE(QTest::qWaitFor([&model] { return !model.busy(); }, 10000));
    EXPECT_EQ(server.count("POST /auth/v1/otp"), 1);
    EXPECT_EQ(model.step(), SignInModel::Step::code);
    EXPECT_EQ(model.resendIn(), 60);
    EXPECT_TRUE(model.isTicking());

    now = now.addMSecs(59200);
    model.tickForTesting();
    EXPECT_EQ(model.resendIn(), 1);
    EXPECT_TRUE(model.isTicking());
    now = now.addMSecs(800);
    model.tickForTesting();
    EXPECT_EQ(model.resendIn(), 0);
    EXPECT_FALSE(model.isTicking());

    // Going back keeps the verifier of the e-mail already sent.
    model.back();
    EXPECT_EQ(model.step(), SignInModel::Step::start);
    EXPECT_TRUE(VorlenKeychain::string(KeychainSessionStore::service, SignInModel::verifierAccount).has_value());
}

TEST_F(SignInModelTest, AddressesAndCodesItAccepts)
{
    SignInModel model(account->client());
    const struct {
        const char* typed;
        bool valid;
    } addresses[] = {{"a@b.co", true}, {" A@B.CO ", true},  {"a@bc", false},   {"a@b.", false},
                     {"@b.co", false}, {"a b@c.co", false}, {"a@b@c.co", true}};
    for (const auto& item : addresses) {
        model.setEmail(QString::fromUtf8(item.typed));
        EXPECT_EQ(model.emailLooksValid(), item.valid) << item.typed;
    }
    model.setCode(QStringLiteral("12 3-456"));
    EXPECT_EQ(model.digits(), QStringLiteral("123456"));
    model.setCode(QStringLiteral("1234 5"));
    model.verify();
    EXPECT_FALSE(model.busy().has_value());
    EXPECT_EQ(server.requests().size(), 0);
}

} // namespace
} // namespace vorlen::test
