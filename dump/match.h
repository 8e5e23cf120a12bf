// Looking a dump up in the DATs in use.
#pragma once

#include <vector>

#include "dump/dat.h"
#include "dump/digest.h"

enum class Verdict {
    good,      // size and every hash the entry gives agree, status good or verified
    baddump,   // they agree, but the entry is one the DAT marks as a bad dump
    bad_dump,  // the CRC32 is an entry's, but the size or another hash differs
    no_match,  // no entry has the CRC32 or agrees: a bad dump or a cartridge the DATs do not list
};

struct Match {
    Verdict verdict = Verdict::no_match;
    const Dat* dat = nullptr;     // the entry's DAT; none for no_match
    const DatRom* rom = nullptr;  // the entry
    bool size_differs = false;    // bad_dump: the size is not the entry's (else a hash is not)
};

// An entry matches when it gives at least one hash (CRC32, MD5, SHA-1 or
// SHA-256), and the size and every hash it gives agree. A good or verified entry comes before a bad dump
// entry; verified before good; the first DAT named before the others.
Match match_dump(const std::vector<Dat>& dats, const Digests& digests);
