// The main object's life: Init, DeInit and GetConnectionStatus against the
// stand-in server.
#include "KavelFixture.h"

namespace
{

using namespace kavel_test;

class OleKavelTest : public KavelTest
{
};

TEST_F(OleKavelTest, InitConnectsAndDeInitDisconnects)
{
    LONG connected = -1;
    EXPECT_EQ(kavel->GetConnectionStatus(&connected), S_OK);
    EXPECT_EQ(connected, 0);

    ASSERT_EQ(InitKavel(), S_OK) << Error();
    EXPECT_EQ(kavel->GetConnectionStatus(&connected), S_OK);
    EXPECT_EQ(connected, 1);
    EXPECT_NE(kavel->m_holder.m_disp, nullptr);
    EXPECT_NE(kavel->m_journal, nullptr);

    EXPECT_EQ(kavel->DeInit(), S_OK);
    EXPECT_EQ(kavel->GetConnectionStatus(&connected), S_OK);
    EXPECT_EQ(connected, 0);
    EXPECT_EQ(kavel->m_holder.m_disp, nullptr);
    EXPECT_EQ(kavel->m_journal, nullptr);
}

} // namespace
