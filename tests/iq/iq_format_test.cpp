// Raw IQ sample formats: what each byte layout means, and blocks cut anywhere.
#include "iq/iq_format.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(IqFormat, NamesInAnyCase) {
    IqFormat f = IqFormat::Cf32;
    EXPECT_TRUE(parseIqFormat("CU8", f));
    EXPECT_EQ(f, IqFormat::Cu8);
    EXPECT_TRUE(parseIqFormat("cs16", f));
    EXPECT_EQ(f, IqFormat::Cs16);
    EXPECT_TRUE(parseIqFormat("Cf32", f));
    EXPECT_EQ(f, IqFormat::Cf32);
    EXPECT_FALSE(parseIqFormat("s16", f));
    EXPECT_FALSE(parseIqFormat("", f));
    EXPECT_STREQ(iqFormatName(IqFormat::Cs16), "cs16");
}

TEST(IqFormat, ByteLayouts) {
    std::vector<Iq> out;
    const std::uint8_t u8[] = {255, 0, 128, 127};
    IqUnpacker(IqFormat::Cu8).unpack(u8, sizeof u8, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0].real(), 1.0f);
    EXPECT_FLOAT_EQ(out[0].imag(), -1.0f);
    EXPECT_NEAR(out[1].real(), 0.5f / 127.5f, 1e-7);
    EXPECT_NEAR(out[1].imag(), -0.5f / 127.5f, 1e-7);

    out.clear();
    const std::uint8_t s16[] = {0x00, 0x80, 0x00, 0x40};  // -32768, 16384
    IqUnpacker(IqFormat::Cs16).unpack(s16, sizeof s16, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out[0].real(), -1.0f);
    EXPECT_FLOAT_EQ(out[0].imag(), 0.5f);

    out.clear();
    const float f32[] = {0.25f, -0.75f};
    std::uint8_t bytes[8];
    std::memcpy(bytes, f32, 8);
    IqUnpacker(IqFormat::Cf32).unpack(bytes, 8, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], Iq(0.25f, -0.75f));
}

class IqFormatRoundTrip : public ::testing::TestWithParam<IqFormat> {};

// Packed and read back in blocks of every size from 1 to 9 bytes, so a sample
// split between reads is put together again.
TEST_P(IqFormatRoundTrip, BlocksCutAnywhere) {
    std::vector<Iq> sent;
    for (int i = 0; i < 50; ++i) sent.emplace_back(std::sin(i * 0.3f) * 0.9f, std::cos(i * 0.7f));
    sent.emplace_back(1.5f, -2.0f);  // beyond full scale: clipped in the integer formats
    std::vector<std::uint8_t> bytes;
    packIq(sent.data(), sent.size(), GetParam(), bytes);
    ASSERT_EQ(bytes.size(), sent.size() * iqSampleBytes(GetParam()));
    const float step = GetParam() == IqFormat::Cu8 ? 1 / 127.5f : 1 / 32768.0f;
    for (std::size_t cut = 1; cut <= 9; ++cut) {
        IqUnpacker u(GetParam());
        std::vector<Iq> got;
        for (std::size_t i = 0; i < bytes.size(); i += cut)
            u.unpack(bytes.data() + i, std::min(cut, bytes.size() - i), got);
        ASSERT_EQ(got.size(), sent.size()) << "blocks of " << cut;
        for (std::size_t i = 0; i + 1 < sent.size(); ++i) {
            EXPECT_NEAR(got[i].real(), sent[i].real(), step) << i;
            EXPECT_NEAR(got[i].imag(), sent[i].imag(), step) << i;
        }
        if (GetParam() != IqFormat::Cf32) {
            EXPECT_NEAR(got.back().real(), 1.0f, step);
            EXPECT_NEAR(got.back().imag(), -1.0f, step);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, IqFormatRoundTrip,
                         ::testing::Values(IqFormat::Cu8, IqFormat::Cs16, IqFormat::Cf32),
                         [](const ::testing::TestParamInfo<IqFormat>& i) {
                             return std::string(iqFormatName(i.param));
                         });
