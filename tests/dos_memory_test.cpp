// The layer's zero-filled blocks, at the sizes where the host gives them
// differently: from the C library, or mapped by themselves on huge pages.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "dos/memory.h"

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST(Memory, EveryBlockIsZeroFilledWholeAlignedAndGivenBack) {
    // Around 2 MiB, where blocks start to be mapped; several huge pages and
    // a part; the largest directory table.
    const std::size_t sizes[] = {1, 579, 2 * kMiB - 64, 2 * kMiB - 1, 2 * kMiB, 2 * kMiB + 1, 7 * kMiB + 4097,
                                 65535u * 579u};
    for (int round = 0; round < 2; ++round)  // blocks given back come again zero-filled
        for (std::size_t size : sizes) {
            SCOPED_TRACE(size);
            auto* block = static_cast<unsigned char*>(dos_calloc(size, 1));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
            std::size_t nonzero = 0;
            for (std::size_t i = 0; i < size; ++i) nonzero += block[i] != 0;
            EXPECT_EQ(nonzero, 0u);
            for (std::size_t i = 0; i < size; ++i) block[i] = 0xA5;  // every byte is ours to write
            dos_free(block);
        }
    dos_free(nullptr);  // the table of a BBS without directories
}

TEST(Memory, ACountTimesSizeBeyondTheAddressSpaceGetsNoBlock) {
    EXPECT_EQ(dos_calloc(SIZE_MAX / 2 + 2, 2), nullptr);
    EXPECT_EQ(dos_calloc(SIZE_MAX, 1), nullptr);
}

}  // namespace
