// The hashes against published test vectors: the CRC32 check value of the
// zlib/PNG CRC, RFC 1321's MD5 suite and FIPS 180's SHA-1 and SHA-256
// examples.

#include "dump/digest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs known messages through both ways of hashing, digests_of in one call and a Hasher fed in
// parts, and compares the text forms of the results with constants. The Vector rows feed one
// parameterized test, which names each instance after its row, so a name must be unique and made
// of letters, digits or underscores. Two further tests cover a long message and the padding of the
// hexadecimal text. A Hasher takes its add calls first and finish once at the end.
struct Vector {
    const char* name;
    std::string input;
    const char* crc32;
    const char* md5;
    const char* sha1;
    const char* sha256;
};

const Vector vectors[] = {
    {.name = "empty",
     .input = "",
     .crc32 = "00000000",
     .md5 = "d41d8cd98f00b204e9800998ecf8427e",
     .sha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709",
     .sha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {.name = "abc",
     .input = "abc",
     .crc32 = "352441c2",
     .md5 = "900150983cd24fb0d6963f7d28e17f72",
     .sha1 = "a9993e364706816aba3e25717850c26c9cd0d89d",
     .sha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {.name = "check_value",
     .input = "123456789",
     .crc32 = "cbf43926",
     .md5 = "25f9e794323b453885f5181f1b624d0b",
     .sha1 = "f7c3bc1d808e04732adf679965ccc34ca7ae3441",
     .sha256 = "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225"},
    {.name = "fox",
     .input = "The quick brown fox jumps over the lazy dog",
     .crc32 = "414fa339",
     .md5 = "9e107d9d372bb6826bd81d3542a419d6",
     .sha1 = "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12",
     .sha256 = "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592"},
};

class DigestVectors : public testing::TestWithParam<Vector> {};

TEST_P(DigestVectors, WholeAndInPiecesGiveThePublishedValues)
{
    // The empty row never enters the loop below, so finish runs there on a hasher that was given
    // no bytes.
    const Vector& v = GetParam();
    const Digests whole = digests_of(v.input.data(), v.input.size());
    // The same bytes in uneven pieces: the state must carry across calls.
    Hasher hasher;
    // Piece sizes run 1, 3, 5, 2, 4, 6, 3 and so on. The nine digits split exactly into 1, 3 and
    // 5; the 43-byte sentence reaches 41, where min cuts the next piece from 3 to 2 so that it
    // stays inside the string.
    for (size_t at = 0, piece = 1; at < v.input.size(); at += piece, piece = piece % 5 + 2)
        hasher.add(v.input.data() + at, std::min(piece, v.input.size() - at));
    const Digests pieces = hasher.finish();
    for (const Digests& d : {whole, pieces}) {
        EXPECT_EQ(d.size, v.input.size());
        EXPECT_EQ(crc32_text(d.crc32), v.crc32);
        EXPECT_EQ(hex_digits(d.md5), v.md5);
        EXPECT_EQ(hex_digits(d.sha1), v.sha1);
        EXPECT_EQ(hex_digits(d.sha256), v.sha256);
    }
}

INSTANTIATE_TEST_SUITE_P(Published, DigestVectors, testing::ValuesIn(vectors),
                         [](const testing::TestParamInfo<Vector>& p) { return std::string(p.param.name); });

// FIPS 180's long message: a million "a", fed a block at a time as a dump is.
TEST(Digests, MillionLettersInBlocks)
{
    // 1000 is 15 times 64 plus 40, so the calls do not line up with the 64-byte blocks of MD5,
    // SHA-1 and SHA-256 and a partial block has to be carried over.
    const std::string block(1000, 'a');
    Hasher hasher;
    for (int n = 0; n < 1000; ++n) hasher.add(block.data(), block.size());
    const Digests d = hasher.finish();
    EXPECT_EQ(d.size, 1000000u);
    EXPECT_EQ(hex_digits(d.md5), "7707d6ae4e027c70eea2a935c2296f21");
    EXPECT_EQ(hex_digits(d.sha1), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(hex_digits(d.sha256), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Digests, HexIsTwoLowerCaseDigitsAByte)
{
    // 0x0f and 0xa0 show that a zero digit is kept on either side and that the high digit comes
    // first.
    const uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(hex_digits(bytes, sizeof bytes), "000fa0ff");
    EXPECT_EQ(crc32_text(0xABC), "00000abc");
}

}  // namespace
