// The holder's life cycle: creating the dispatcher from an ini file,
// releasing it, and the failures of both.
#include "DispatcherFixture.h"

namespace
{

using dispatcher_test::DispatcherTest;

class GoDispHolderTest : public DispatcherTest
{
};

TEST_F(GoDispHolderTest, CreatesAndReleasesTheDispatcher)
{
    Create();
    ASSERT_NE(holder.m_disp, nullptr);
    EXPECT_EQ(holder.m_lastError, "");
    EXPECT_EQ(holder.m_lastErrorCode, 0u);
    EXPECT_EQ(Rows(TBL_BASECONTRACT), 0u);
    EXPECT_TRUE(holder.ReleaseDispatcher());
    EXPECT_EQ(holder.m_disp, nullptr);
}

} // namespace
