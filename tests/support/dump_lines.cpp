/*
 * Builds the expected line by reading a file whole, hashing its bytes in memory and formatting
 * both hashes as lower-case hex. The two hash_line forms share one private formatter and differ
 * only in the name text and the bytes they give it. with_hash_lines calls them for each
 * placeholder, while hash_line_pattern spells the same layout again as a regular expression, so
 * the two layouts must change together.
 */
#include "tests/support/dump_lines.h"

#include <zlib.h>

#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>

#include "tests/support/files.h"

namespace test {

namespace {

std::string line(const std::string& what, const std::vector<uint8_t>& bytes)
{
    const unsigned long crc = ::crc32(::crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size()));
    unsigned char sha1[SHA_DIGEST_LENGTH];
    SHA1(bytes.data(), bytes.size(), sha1);
    std::string sha1_text;
    for (unsigned char byte : sha1) {
        // Two hex digits and the terminating null.
        char two[3];
        std::snprintf(two, sizeof two, "%02x", byte);
        sha1_text += two;
    }
    char crc_text[9];
    std::snprintf(crc_text, sizeof crc_text, "%08lx", crc);
    return "kfl14: " + what + ": " + std::to_string(bytes.size()) + " bytes, CRC32 " + crc_text + ", SHA-1 " +
           sha1_text + "\n";
}

}  // namespace

std::string hash_line(const std::string& dir, const std::string& name)
{
    return line(name, read_bytes(dir + "/" + name));
}

std::string hash_line(const std::string& dir, const std::string& name, size_t size)
{
    std::vector<uint8_t> bytes = read_bytes(dir + "/" + name);
    // The smaller of the two sizes counts, as resize alone would pad a short file with zeros and
    // change both hashes.
    bytes.resize(std::min(size, bytes.size()));
    return line(name + ", its first " + std::to_string(size) + " bytes (the size its header announces)",
                bytes);
}

std::string with_hash_lines(std::string text, const std::string& dir)
{
    const std::string mark = "{hashes ";
    // For "{hashes a.gb 32768}" inside is "a.gb 32768" and blank is 4, which picks the sized form.
    for (size_t at; (at = text.find(mark)) != std::string::npos;) {
        const size_t end = text.find('}', at);
        const std::string inside = text.substr(at + mark.size(), end - at - mark.size());
        const size_t blank = inside.find(' ');
        text.replace(at, end + 1 - at,
                     blank == std::string::npos
                         ? hash_line(dir, inside)
                         : hash_line(dir, inside.substr(0, blank), std::stoul(inside.substr(blank + 1))));
    }
    return text;
}

std::string hash_line_pattern(const std::string& name)
{
    std::string literal;
    for (char c : name) {
        // "a.gb" becomes "a\.gb", so the dot matches only a dot.
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) literal += '\\';
        literal += c;
    }
    return "kfl14: " + literal + ": [0-9]+ bytes, CRC32 [0-9a-f]{8}, SHA-1 [0-9a-f]{40}\n";
}

}  // namespace test
