/*
 * Checks the byte order of FourCC: 'k' (0x6B) lands highest.
 */
#include <gtest/gtest.h>

#include "boundary/host_block.h"

TEST(FourCC, FirstCharacterIsTheMostSignificantByte) {
    EXPECT_EQ(FourCC("kind"), 0x6B696E64u);
    EXPECT_EQ(kHostSignature, 0x51485354u);
}
