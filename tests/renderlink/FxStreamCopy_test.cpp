#include "renderlink/FxStreamCopy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Every combination of a target that is or is not 16-byte aligned with lengths below, at and
// around whole 64-byte blocks: the copy holds exactly the source's bytes and touches nothing
// on either side of the target.
TEST(FxStreamCopy, CopiesExactlyTheBytesAtAnyAlignmentAndLength)
{
    std::vector<uint8_t> source(4096 + 64);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 131 + 7);
    for (size_t offset : {0u, 1u, 8u, 15u, 16u}) {
        for (size_t length : {0u, 1u, 63u, 64u, 65u, 79u, 80u, 200u, 4096u + 17u}) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << ", length " << length);
            std::vector<uint8_t> target(offset + length + 64 + 32, 0xEE);
            // The vector's storage is aligned for any type: offset decides the target's alignment.
            FxStreamCopy(target.data() + offset, source.data() + 3, length);
            for (size_t i = 0; i < target.size(); ++i) {
                const bool inside = i >= offset && i < offset + length;
                ASSERT_EQ(target[i], inside ? source[3 + i - offset] : 0xEE) << "byte " << i;
            }
        }
    }
}

}  // namespace
