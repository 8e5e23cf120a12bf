/*
 * Feeds one run of bytes to zlib's CRC32 and three OpenSSL digests side by side. A Hasher starts
 * all four states when constructed, takes pieces through add in file order, and hands over the
 * results in finish, which closes the OpenSSL contexts, so nothing can be added afterwards. A
 * digest that cannot be started or finished throws std::runtime_error.
 */
#include "dump/digest.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

// Every digest of OpenSSL's default provider is always there; a context
// that cannot be made means the process is out of memory.
EVP_MD_CTX* started(const EVP_MD* type)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr || EVP_DigestInit_ex(context, type, nullptr) != 1) {
        // EVP_MD_CTX_free accepts null, so one branch covers both a failed allocation and a failed
        // start.
        EVP_MD_CTX_free(context);
        throw std::runtime_error("OpenSSL could not start a digest");
    }
    return context;
}

template <size_t n>
void finished(EVP_MD_CTX* context, std::array<uint8_t, n>& out)
{
    unsigned int length = 0;
    // The length ties the array to the digest: a 20-byte array given to an MD5 context, which
    // yields 16 bytes, would throw.
    if (EVP_DigestFinal_ex(context, out.data(), &length) != 1 || length != n)
        throw std::runtime_error("OpenSSL could not finish a digest");
}

}  // namespace

Hasher::Hasher()
    : crc_(::crc32(0L, Z_NULL, 0)),
      md5_(started(EVP_md5())),
      sha1_(started(EVP_sha1())),
      sha256_(started(EVP_sha256()))
{
}

void Hasher::add(const void* data, size_t size)
{
    const auto* bytes = static_cast<const Bytef*>(data);
    size_ += size;
    // zlib takes at most a uInt's worth of bytes a call.
    for (size_t done = 0; done < size;) {
        // A buffer of 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB, each of which fits a uInt.
        const size_t piece = std::min<size_t>(size - done, 1u << 30);
        crc_ = ::crc32(crc_, bytes + done, static_cast<uInt>(piece));
        done += piece;
    }
    EVP_DigestUpdate(md5_.get(), data, size);
    EVP_DigestUpdate(sha1_.get(), data, size);
    EVP_DigestUpdate(sha256_.get(), data, size);
}

Digests Hasher::finish()
{
    Digests digests;
    digests.size = size_;
    digests.crc32 = static_cast<uint32_t>(crc_);
    finished(md5_.get(), digests.md5);
    finished(sha1_.get(), digests.sha1);
    finished(sha256_.get(), digests.sha256);
    return digests;
}

Digests digests_of(const void* data, size_t size)
{
    Hasher hasher;
    hasher.add(data, size);
    return hasher.finish();
}

std::string hex_digits(const uint8_t* bytes, size_t count)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * count);
    for (size_t n = 0; n < count; ++n) {
        // The high nibble comes first: 0x3c becomes "3c".
        text += digits[bytes[n] >> 4];
        text += digits[bytes[n] & 0xF];
    }
    return text;
}

std::string crc32_text(uint32_t crc)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc));
    return text;
}
