/*
 * Finds the DAT entry that best fits a dump's hashes in one pass over the DATs, keeping the first
 * entry with the same CRC32 as a fallback for when nothing agrees in full.
 */
#include "dump/match.h"

namespace {

bool hashes_agree(const DatRom& rom, const Digests& d)
{
    // An entry that gives no hash agrees with nothing; one is enough.
    if (!rom.has_crc32 && !rom.has_md5 && !rom.has_sha1 && !rom.has_sha256) return false;
    return (!rom.has_crc32 || rom.crc32 == d.crc32) && (!rom.has_md5 || rom.md5 == d.md5) &&
           (!rom.has_sha1 || rom.sha1 == d.sha1) && (!rom.has_sha256 || rom.sha256 == d.sha256);
}

// A good entry in the first DAT (2) gives way to a verified one in the second (3). Only a strictly
// higher rank replaces the best, so the earlier entry wins a tie.
int rank(RomStatus status)
{
    switch (status) {
    case RomStatus::verified: return 3;
    case RomStatus::good: return 2;
    case RomStatus::baddump: return 1;
    case RomStatus::nodump: return 0;
    }
    return 0;
}

}  // namespace

Match match_dump(const std::vector<Dat>& dats, const Digests& digests)
{
    Match best;
    int best_rank = 0;
    const DatRom* same_crc = nullptr;
    const Dat* same_crc_dat = nullptr;
    for (const Dat& dat : dats) {
        for (const DatRom& rom : dat.roms) {
            if (rom.status == RomStatus::nodump) continue;
            const bool agree = hashes_agree(rom, digests);
            if (agree && rom.size == digests.size) {
                if (rank(rom.status) > best_rank) {
                    best_rank = rank(rom.status);
                    best.dat = &dat;
                    best.rom = &rom;
                }
            } else if (rom.has_crc32 && rom.crc32 == digests.crc32 && same_crc == nullptr) {
                same_crc = &rom;
                same_crc_dat = &dat;
            }
        }
    }
    if (best.rom != nullptr) {
        best.verdict = best.rom->status == RomStatus::baddump ? Verdict::baddump : Verdict::good;
        return best;
    }
    if (same_crc != nullptr) {
        best.verdict = Verdict::bad_dump;
        best.dat = same_crc_dat;
        best.rom = same_crc;
        best.size_differs = same_crc->size != digests.size;
        return best;
    }
    return best;
}
