/*
 * Drives CAdoConnection through its life against a fake connection class that a test registers
 * under the wrapper's ProgId. The factory hands out the test's own object, so the test sets the
 * state and results the wrapper sees and counts its Close calls. Registration has to come before
 * the wrapper is constructed, because the connection is made there.
 */
#include "ui/config/ado_connection.h"

#include <gtest/gtest.h>

namespace {

constexpr platform::ComResult kFailure = static_cast<platform::ComResult>(0x80004005);

// A connection of a registered class, so that the wrapper's calls on a connection can be watched.
class WatchedConnection : public AdoConnectionInterface {
public:
    platform::ComResult GetState(long& value) override {
        // The state is written even when the result is a failure, so a caller that looked at the
        // value alone would take the connection for open.
        value = state;
        return stateResult;
    }
    platform::ComResult Close() override {
        ++closes;
        // The state drops to 0 even when closeResult is a failure, so the object reads as closed
        // after a failed close.
        state = 0;
        return closeResult;
    }
    long state = 0;
    platform::ComResult stateResult = platform::kComOk;
    platform::ComResult closeResult = platform::kComOk;
    int closes = 0;
};

class AdoConnectionTest : public ::testing::Test {
protected:
    // Registers the class for the test's connections, each object the given one.
    void Install(std::shared_ptr<WatchedConnection> made) {
        // The factory's copy of the pointer keeps the object alive while the class stays
        // registered.
        platform::RegisterComClass(CAdoConnection::kProgId, [made] { return made; });
    }
    // An empty factory undoes the registration, which would otherwise reach the next test.
    ~AdoConnectionTest() override { platform::RegisterComClass(CAdoConnection::kProgId, {}); }
};

TEST_F(AdoConnectionTest, WithoutTheComponentThePointerStaysEmptyAndOnlyTheApartmentComesAndGoes) {
    const int depth = platform::ComApartmentDepth();
    {
        CAdoConnection ado;
        EXPECT_FALSE(ado.connection);
        EXPECT_EQ(platform::ComApartmentDepth(), depth + 1);
        EXPECT_FALSE(ado.IsOpen());
        ado.Close();
    }
    EXPECT_EQ(platform::ComApartmentDepth(), depth);
}

TEST_F(AdoConnectionTest, IsOpenOnlyWhenTheStateHasItsOpenBitAndAnErrorCountsAsClosed) {
    // 3 has the open bit 1 beside bit 2 and so counts as open; 2 alone does not.
    const struct {
        long state;
        platform::ComResult result;
        bool open;
    } cases[] = {{0, platform::kComOk, false}, {1, platform::kComOk, true}, {3, platform::kComOk, true},
                 {2, platform::kComOk, false}, {1, kFailure, false}};
    auto watched = std::make_shared<WatchedConnection>();
    Install(watched);
    CAdoConnection ado;
    ASSERT_EQ(ado.connection, watched);
    for (const auto& c : cases) {
        watched->state = c.state;
        watched->stateResult = c.result;
        EXPECT_EQ(ado.IsOpen(), c.open) << c.state << " " << c.result;
    }
}

TEST_F(AdoConnectionTest, ClosesOnlyAnOpenConnectionAndIgnoresAFailedClose) {
    auto watched = std::make_shared<WatchedConnection>();
    Install(watched);
    CAdoConnection ado;
    ado.Close();
    EXPECT_EQ(watched->closes, 0);
    watched->state = AdoConnectionInterface::kStateOpen;
    watched->closeResult = kFailure;
    ado.Close();
    EXPECT_EQ(watched->closes, 1);
    EXPECT_FALSE(ado.IsOpen());
}

TEST_F(AdoConnectionTest, DestructionClosesAnOpenConnectionLetsItGoAndLeavesTheApartment) {
    const int depth = platform::ComApartmentDepth();
    std::weak_ptr<WatchedConnection> left;
    {
        auto watched = std::make_shared<WatchedConnection>();
        watched->state = AdoConnectionInterface::kStateOpen;
        left = watched;
        Install(watched);
        {
            CAdoConnection ado;
            // Dropping the registration removes the factory's reference while ado still lives, so
            // the weak pointer can expire below only if ado lets go too.
            platform::RegisterComClass(CAdoConnection::kProgId, {});
        }
        EXPECT_EQ(watched->closes, 1);
    }
    EXPECT_TRUE(left.expired());
    EXPECT_EQ(platform::ComApartmentDepth(), depth);
}

}  // namespace
