#include "dump/clrmamepro.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The words of the text: blank-separated, a double-quoted one taken whole
// with \" and \\ inside it; "(" and ")" are words of their own. A quote
// that is not closed ends the reading.
class Words {
public:
    Words(const std::vector<char>& bytes) : text_(bytes.data()), size_(bytes.size())
    {
        if (size_ >= 3 && std::memcmp(text_, "\xEF\xBB\xBF", 3) == 0) at_ = 3;
    }

    // The next word, or nullopt at the end of the text (or of a cut one).
    std::optional<std::string> next()
    {
        while (at_ < size_ && is_blank(text_[at_])) ++at_;
        if (at_ >= size_) return std::nullopt;
        started_ = at_;
        quoted_ = text_[at_] == '"';
        std::string word;
        if (quoted_) {
            ++at_;
            while (at_ < size_ && text_[at_] != '"') {
                if (text_[at_] == '\\' && at_ + 1 < size_ &&
                    (text_[at_ + 1] == '"' || text_[at_ + 1] == '\\'))
                    ++at_;
                word += text_[at_++];
            }
            if (at_ >= size_) {
                cut_ = true;
                return std::nullopt;
            }
            ++at_;
            return word;
        }
        while (at_ < size_ && !is_blank(text_[at_])) word += text_[at_++];
        return word;
    }

    // The last word was a quoted one: "(" in quotes is a value.
    bool quoted() const { return quoted_; }
    bool cut() const { return cut_; }
    size_t started() const { return started_; }

private:
    const char* text_;
    size_t size_;
    size_t at_ = 0;
    size_t started_ = 0;
    bool quoted_ = false;
    bool cut_ = false;
};

bool opens(const std::optional<std::string>& word, const Words& words)
{
    return word && !words.quoted() && *word == "(";
}

bool closes(const std::optional<std::string>& word, const Words& words)
{
    return word && !words.quoted() && *word == ")";
}

// Skips the rest of a block whose "(" was read, nested blocks with it.
// False when the text ends first.
bool skip_block(Words& words)
{
    size_t depth = 1;
    while (depth > 0) {
        const std::optional<std::string> word = words.next();
        if (!word) return false;
        if (opens(word, words))
            ++depth;
        else if (closes(word, words))
            --depth;
    }
    return true;
}

// The pairs of a block whose "(" was read, up to its ")": each key's value
// handed to take, a nested block's key with an empty value and the block
// left to take_block (which reads it to its ")"). False when the text
// ends first.
template <class Take, class TakeBlock>
bool read_pairs(Words& words, Take take, TakeBlock take_block)
{
    for (;;) {
        const std::optional<std::string> key = words.next();
        if (!key) return false;
        if (closes(key, words)) return true;
        if (opens(key, words)) {
            if (!skip_block(words)) return false;
            continue;
        }
        const std::optional<std::string> value = words.next();
        if (!value) return false;
        if (closes(value, words)) return true;  // a key without a value ends the block
        if (opens(value, words)) {
            if (!take_block(*key)) return false;
            continue;
        }
        take(*key, *value);
    }
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Exactly 2 * count hexadecimal digits, either case.
bool read_hex(const std::string& text, uint8_t* out, size_t count)
{
    if (text.size() != 2 * count) return false;
    for (size_t n = 0; n < count; ++n) {
        const int high = hex_value(text[2 * n]);
        const int low = hex_value(text[2 * n + 1]);
        if (high < 0 || low < 0) return false;
        out[n] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

std::optional<RomStatus> status_of(const std::string& text)
{
    for (const RomStatus status :
         {RomStatus::good, RomStatus::verified, RomStatus::baddump, RomStatus::nodump})
        if (text == status_name(status)) return status;
    return std::nullopt;
}

// One rom block's pairs into rom; unreadable turns true on a size, hash or
// status that cannot be read, which leaves the entry out.
struct RomReading {
    DatRom rom;
    bool has_size = false;
    bool unreadable = false;

    void take(const std::string& key, const std::string& value)
    {
        if (key == "size") {
            const char* text = value.c_str();
            char* end = nullptr;
            errno = 0;
            if (*text < '0' || *text > '9') {
                unreadable = true;
                return;
            }
            rom.size = std::strtoull(text, &end, 10);
            if (*end != '\0' || errno != 0) unreadable = true;
            has_size = true;
        } else if (key == "crc") {
            uint8_t bytes[4];
            if (!read_hex(value, bytes, 4)) {
                unreadable = true;
                return;
            }
            rom.has_crc32 = true;
            rom.crc32 =
                uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
        } else if (key == "md5") {
            rom.has_md5 = read_hex(value, rom.md5.data(), rom.md5.size());
            unreadable = unreadable || !rom.has_md5;
        } else if (key == "sha1") {
            rom.has_sha1 = read_hex(value, rom.sha1.data(), rom.sha1.size());
            unreadable = unreadable || !rom.has_sha1;
        } else if (key == "sha256") {
            rom.has_sha256 = read_hex(value, rom.sha256.data(), rom.sha256.size());
            unreadable = unreadable || !rom.has_sha256;
        } else if (key == "status") {
            const std::optional<RomStatus> status = status_of(value);
            if (status)
                rom.status = *status;
            else
                unreadable = true;
        } else if (key == "flags") {
            // Flags other than a status (such as "bios") say nothing of the dump.
            if (const std::optional<RomStatus> status = status_of(value)) rom.status = *status;
        }
    }
};

// A game block whose "(" was read: its name and rom entries into dat.
bool read_game(Words& words, Dat& dat)
{
    std::string name;
    std::vector<RomReading> roms;
    const bool whole = read_pairs(
        words,
        [&name](const std::string& key, const std::string& value) {
            if (key == "name") name = value;
        },
        [&words, &roms](const std::string& key) {
            if (key != "rom") return skip_block(words);
            RomReading reading;
            const bool read = read_pairs(
                words, [&reading](const std::string& k, const std::string& v) { reading.take(k, v); },
                [&words](const std::string&) { return skip_block(words); });
            roms.push_back(std::move(reading));
            return read;
        });
    if (!whole) return false;
    for (RomReading& reading : roms) {
        if (reading.unreadable || !reading.has_size) continue;
        reading.rom.game = name;
        dat.roms.push_back(std::move(reading.rom));
    }
    return true;
}

}  // namespace

bool is_clrmamepro(const std::vector<char>& bytes)
{
    Words words(bytes);
    const std::optional<std::string> key = words.next();
    if (!key || words.quoted() || key->empty() || (*key)[0] == '<') return false;
    return opens(words.next(), words);
}

bool read_clrmamepro(const std::vector<char>& bytes, const std::string& path, Dat& dat, std::string& error)
{
    Words words(bytes);
    dat.path = path;
    dat.name.clear();
    dat.version.clear();
    dat.roms.clear();
    bool whole = true;
    for (;;) {
        const std::optional<std::string> key = words.next();
        if (!key) break;
        const size_t at = words.started();
        const std::optional<std::string> open = words.next();
        if (!opens(open, words)) {
            error = path + " is a ClrMamePro text DAT with \"" + key->substr(0, 40) + "\" at byte " +
                    std::to_string(at) + " where a block (a word and \"(\") belongs: download the DAT again";
            return false;
        }
        if (*key == "clrmamepro") {
            whole = read_pairs(
                words,
                [&dat](const std::string& k, const std::string& v) {
                    if (k == "name") dat.name = v;
                    if (k == "version") dat.version = v;
                },
                [&words](const std::string&) { return skip_block(words); });
        } else if (*key == "game" || *key == "machine") {
            whole = read_game(words, dat);
        } else {
            whole = skip_block(words);  // resource, disk, sample and the like
        }
        if (!whole) break;
    }
    if (!whole || words.cut()) {
        error = path + " is a ClrMamePro text DAT cut short (" + (words.cut() ? "a quote" : "a block") +
                " not closed by its end): download it again";
        return false;
    }
    if (dat.name.empty()) dat.name = path;
    if (dat.roms.empty()) {
        error = path +
                " is a ClrMamePro text DAT that lists no ROM: name a DAT of Game Boy games, such as "
                "No-Intro's";
        return false;
    }
    return true;
}
