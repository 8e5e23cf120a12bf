// The size and hashes that dump databases list for a ROM image: the
// zlib/PNG CRC32 and OpenSSL's MD5, SHA-1 and SHA-256.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct Digests {
    uint64_t size = 0;
    uint32_t crc32 = 0;
    std::array<uint8_t, 16> md5{};
    std::array<uint8_t, 20> sha1{};
    std::array<uint8_t, 32> sha256{};
};

// Digests of bytes given in pieces, in order.
class Hasher {
public:
    Hasher();
    void add(const void* data, size_t size);
    // The digests of everything added; the hasher is not used again.
    Digests finish();

private:
    struct FreeContext {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    using Context = std::unique_ptr<EVP_MD_CTX, FreeContext>;

    uint64_t size_ = 0;
    unsigned long crc_;
    Context md5_, sha1_, sha256_;
};

Digests digests_of(const void* data, size_t size);

// Lower-case hexadecimal, two digits a byte.
std::string hex_digits(const uint8_t* bytes, size_t count);

template <size_t n>
std::string hex_digits(const std::array<uint8_t, n>& bytes)
{
    return hex_digits(bytes.data(), n);
}

// Eight lower-case hexadecimal digits.
std::string crc32_text(uint32_t crc);
