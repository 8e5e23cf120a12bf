// Dump databases in the ClrMamePro text form, which emulator front-ends
// ship: the same games and rom entries as the Logiqx XML (dump/dat.h) in
// another syntax.
//
//   clrmamepro (
//   	name "Nintendo - Game Boy"
//   	version "20261201-000000"
//   )
//   game (
//   	name "Some Game (World)"
//   	rom ( name "Some Game (World).gb" size 65536 crc 5956AADE md5 ... sha1 ... )
//   )
#pragma once

#include <string>
#include <vector>

#include "dump/dat.h"

// True when bytes begin, after a byte-order mark and blanks, with a word
// and an opening parenthesis ("clrmamepro (", "game ("): the text form, not
// XML.
bool is_clrmamepro(const std::vector<char>& bytes);

// Reads the text DAT in bytes into dat, as read_dat reads the XML one: the
// header's name and version, every game's (or machine's) rom entries, an
// entry whose size, hashes or status cannot be read left out. False when
// the text is cut short (an unclosed block or quote) or lists no rom; error
// then says so and what to do, beginning with path.
bool read_clrmamepro(const std::vector<char>& bytes, const std::string& path, Dat& dat, std::string& error);
