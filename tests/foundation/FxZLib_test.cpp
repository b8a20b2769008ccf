/*
 * Sends a repetitive sample through FxCompress and FxUncompress and back, then drives both into
 * failure. The length argument works in two directions: it goes in as the destination's capacity
 * and, on success, comes back as the number of bytes written, while the second test expects it
 * untouched on failure. Results are compared as zlib's plain numbers: 0 for success, -5 for a
 * buffer that is too small, -3 for damaged data.
 */
#include "foundation/FxZLib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<unsigned char> Sample()
{
    std::vector<unsigned char> bytes;
    // The literal is 12 characters long, so i % 12 stays off its terminator; the repetition is
    // what lets the test expect a packed length below 5000.
    for (int i = 0; i < 5000; ++i)
        bytes.push_back(static_cast<unsigned char>("effect text "[i % 12]));
    return bytes;
}

TEST(FxZLib, RoundTripsAndReportsLengths)
{
    const auto source = Sample();
    std::vector<unsigned char> packed(FxCompressBound(static_cast<unsigned>(source.size())));
    unsigned packedLength = static_cast<unsigned>(packed.size());
    ASSERT_EQ(FxCompress(packed.data(), &packedLength, source.data(), static_cast<unsigned>(source.size())), 0);
    EXPECT_LT(packedLength, source.size());
    EXPECT_EQ(packed[0], 0x78); // a zlib stream header

    std::vector<unsigned char> unpacked(source.size());
    unsigned unpackedLength = static_cast<unsigned>(unpacked.size());
    ASSERT_EQ(FxUncompress(unpacked.data(), &unpackedLength, packed.data(), packedLength), 0);
    EXPECT_EQ(unpackedLength, source.size());
    EXPECT_EQ(unpacked, source);
}

TEST(FxZLib, FailuresLeaveTheCapacityUnchanged)
{
    const auto source = Sample();
    std::vector<unsigned char> packed(FxCompressBound(static_cast<unsigned>(source.size())));
    unsigned packedLength = static_cast<unsigned>(packed.size());
    ASSERT_EQ(FxCompress(packed.data(), &packedLength, source.data(), static_cast<unsigned>(source.size())), 0);

    std::vector<unsigned char> small(source.size() - 1);
    unsigned capacity = static_cast<unsigned>(small.size());
    EXPECT_EQ(FxUncompress(small.data(), &capacity, packed.data(), packedLength), -5);
    EXPECT_EQ(capacity, source.size() - 1);

    std::vector<unsigned char> damaged(packed.begin(), packed.begin() + packedLength);
    // Byte 2 is the first after the two-byte zlib header, so the header still passes and the error
    // has to come from the compressed data.
    damaged[2] ^= 0xFF;
    std::vector<unsigned char> out(source.size());
    capacity = static_cast<unsigned>(out.size());
    EXPECT_EQ(FxUncompress(out.data(), &capacity, damaged.data(), packedLength), -3);
    EXPECT_EQ(capacity, source.size());

    unsigned tiny = 4;
    unsigned char dest[4];
    EXPECT_EQ(FxCompress(dest, &tiny, source.data(), static_cast<unsigned>(source.size())), -5);
    EXPECT_EQ(tiny, 4u);
}

} // namespace
