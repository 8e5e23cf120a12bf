// DATs for the tests, written out as No-Intro writes them, around rom
// elements of the test's own; and the published hashes of "123456789", the
// dump most cases look up.
#pragma once

#include <string>
#include <vector>

namespace test {

inline const std::string dump_bytes = "123456789";
inline const std::string dump_crc32 = "cbf43926";
inline const std::string dump_md5 = "25f9e794323b453885f5181f1b624d0b";
inline const std::string dump_sha1 = "f7c3bc1d808e04732adf679965ccc34ca7ae3441";
inline const std::string dump_sha256 = "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225";
// Those of "abc": a dump that is not this one.
inline const std::string other_crc32 = "352441c2";
inline const std::string other_sha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";

// A Logiqx datafile named name, version version, with one game per element
// of games: {game name, the attributes of its rom element}.
inline std::string logiqx(const std::string& name, const std::string& version,
                          const std::vector<std::pair<std::string, std::string>>& games)
{
    std::string text =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
        "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
        "<datafile>\n\t<header>\n\t\t<name>" +
        name + "</name>\n\t\t<description>" + name + "</description>\n\t\t<version>" + version +
        "</version>\n\t\t<author>test</author>\n\t</header>\n";
    for (const auto& [game, rom] : games)
        text += "\t<game name=\"" + game + "\">\n\t\t<description>" + game +
                "</description>\n\t\t<rom name=\"" + game + ".gb\" " + rom + "/>\n\t</game>\n";
    return text + "</datafile>\n";
}

// The rom attributes of "123456789" as the DAT lists a good dump of it.
inline std::string dump_rom(const std::string& more = "")
{
    return "size=\"9\" crc=\"" + dump_crc32 + "\" md5=\"" + dump_md5 + "\" sha1=\"" + dump_sha1 + "\"" +
           (more.empty() ? "" : " " + more);
}

// data as the only member, called member, of a zip archive.
std::string zipped(const std::string& member, const std::string& data);

}  // namespace test
