// Reading DAT files: what a No-Intro DAT gives, plain and zipped, and the
// refusals of what is not one.

#include "dump/dat.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/dump/dat_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// The three entries differ in what they give: the first has four hashes and a status, the second a
// CRC alone, the third a status under another element name. The checks go by index, so they also
// hold the reader to the order of the file.
TEST(Dat, ReadsHeaderGamesAndEveryHash)
{
    test::TempDir dir;
    // dump_rom writes size, CRC, MD5 and SHA-1 by itself; the SHA-256 and the status have to come
    // in through its argument.
    const std::string sha256 = "sha256=\"" + test::dump_sha256 + "\"";
    // logiqx puts names into the XML as they are, so the ampersand has to be escaped here. It
    // comes back as a plain & in beta.game.
    std::string text = test::logiqx("Nintendo - Game Boy", "20261201-000000",
                                    {{"Alpha (World)", test::dump_rom(sha256 + " status=\"verified\"")},
                                     {"Beta &amp; Co (Japan)", "size=\"32768\" crc=\"ABCDEF01\""}});
    // Some DATs call a game a machine.
    text.insert(text.rfind("</datafile>"),
                "\t<machine name=\"Gamma\">\n\t\t<rom name=\"g.gb\" size=\"65536\" crc=\"00000001\" "
                "status=\"baddump\"/>\n\t</machine>\n");
    dir.write("gb.dat", text);

    Dat dat;
    std::string error;
    ASSERT_TRUE(load_dat(dir / "gb.dat", dat, error)) << error;
    EXPECT_EQ(dat.name, "Nintendo - Game Boy");
    EXPECT_EQ(dat.version, "20261201-000000");
    EXPECT_EQ(dat_title(dat), "Nintendo - Game Boy (20261201-000000)");
    // Stops the test when it fails, since the lines below index roms 0 to 2.
    ASSERT_EQ(dat.roms.size(), 3u);

    const DatRom& alpha = dat.roms[0];
    EXPECT_EQ(alpha.game, "Alpha (World)");
    EXPECT_EQ(alpha.size, 9u);
    EXPECT_EQ(alpha.status, RomStatus::verified);
    EXPECT_TRUE(alpha.has_crc32 && alpha.has_md5 && alpha.has_sha1 && alpha.has_sha256);
    EXPECT_EQ(alpha.crc32, 0xcbf43926u);
    // Digests are held as bytes in the order of their text: f7 opens the SHA-1 and is byte 0, 41
    // closes its 40 digits and is byte 19. The SHA-256 ends in 25, byte 31.
    EXPECT_EQ(alpha.sha1[0], 0xf7);
    EXPECT_EQ(alpha.sha1[19], 0x41);
    EXPECT_EQ(alpha.sha256[31], 0x25);

    const DatRom& beta = dat.roms[1];
    EXPECT_EQ(beta.game, "Beta & Co (Japan)");
    EXPECT_EQ(beta.status, RomStatus::good);  // no status attribute
    EXPECT_EQ(beta.crc32, 0xabcdef01u);       // upper-case digits
    // The flags tell a hash the entry lacks from one it gives, so a CRC alone must leave these
    // three down.
    EXPECT_FALSE(beta.has_md5 || beta.has_sha1 || beta.has_sha256);

    EXPECT_EQ(dat.roms[2].game, "Gamma");
    EXPECT_EQ(dat.roms[2].status, RomStatus::baddump);
}

// An entry whose size or hash cannot be read would match by a hash it does
// not really give: it is left out, and the rest of the DAT is used.
TEST(Dat, LeavesOutEntriesItCannotRead)
{
    test::TempDir dir;
    // One fault per entry, so that a reader too lenient about one of them leaves a second rom. The
    // bad SHA-1 stands beside a readable CRC: the entry goes as a whole, not just the hash. The
    // good entry comes last, which shows that reading goes on after eight refusals.
    dir.write("gb.dat", test::logiqx("D", "1",
                                     {{"short crc", "size=\"9\" crc=\"cbf439\""},
                                      {"bad sha1", "size=\"9\" crc=\"cbf43926\" sha1=\"zz\""},
                                      {"no size", "crc=\"cbf43926\""},
                                      {"odd status", "size=\"9\" crc=\"cbf43926\" status=\"great\""},
                                      // One hex digit too many, in each hash.
                                      {"long crc", "size=\"9\" crc=\"cbf439260\""},
                                      {"long md5", "size=\"9\" md5=\"" + test::dump_md5 + "0\""},
                                      {"long sha1", "size=\"9\" sha1=\"" + test::dump_sha1 + "0\""},
                                      {"long sha256", "size=\"9\" sha256=\"" + test::dump_sha256 + "0\""},
                                      {"kept", test::dump_rom()}}));
    Dat dat;
    std::string error;
    // Entries left out do not make the load fail; one good entry is enough.
    ASSERT_TRUE(load_dat(dir / "gb.dat", dat, error)) << error;
    ASSERT_EQ(dat.roms.size(), 1u);
    EXPECT_EQ(dat.roms[0].game, "kept");
}

TEST(Dat, ReadsTheDatInsideAZipArchive)
{
    test::TempDir dir;
    const std::string text = test::logiqx("Nintendo - Game Boy", "2", {{"Alpha", test::dump_rom()}});
    // The member has a name of its own, unrelated to gb.zip, so the reader has to find it in the
    // archive; the refusals below show that it goes by the .dat ending.
    dir.write("gb.zip", test::zipped("Nintendo - Game Boy (20261201-000000).dat", text));
    Dat dat;
    std::string error;
    ASSERT_TRUE(load_dat(dir / "gb.zip", dat, error)) << error;
    EXPECT_EQ(dat.name, "Nintendo - Game Boy");
    ASSERT_EQ(dat.roms.size(), 1u);
    EXPECT_EQ(dat.roms[0].game, "Alpha");
}

// The text form, as emulator front-ends ship it: the same entries as the
// XML, quotes with escapes, unknown blocks skipped, a rom block over
// several lines, flags and status pairs, and a game called a machine.
TEST(Dat, ReadsTheClrMameProTextForm)
{
    // The text opens with a UTF-8 byte order mark, which must not become part of the first word.
    // The mark is a literal of its own because a hex escape takes in the hex digits that follow
    // it: joined to clrmamepro, the last escape would swallow the c.
    const std::string text =
        "\xEF\xBB\xBF"
        "clrmamepro (\n\tname \"Nintendo - Game Boy\"\n\tdescription \"Nintendo - Game Boy\"\n"
        "\tversion 20261201-000000\n\tcomment \"say \\\"hi\\\"\"\n)\n\n"
        "resource (\n\tname bios\n\trom ( name bios.bin size 256 crc 00000000 )\n)\n"
        "game (\n\tname \"Alpha \\\"A\\\" (World)\"\n\tdescription \"Alpha\"\n"
        "\trom ( name \"Alpha (World).gb\" size 9 crc CBF43926 md5 " +
        test::dump_md5 + " sha1 " + test::dump_sha1 + " sha256 " + test::dump_sha256 +
        " flags verified )\n)\n"
        "game (\n\tname Beta\n\tsample ( name x )\n\trom (\n\t\tname b.gb\n\t\tsize 32768\n"
        "\t\tcrc abcdef01\n\t)\n\trom ( name c.gb size 65536 crc 00000001 status baddump )\n)\n"
        "machine ( name Gamma rom ( name g.gb size 16384 crc 00000002 ) )\n";
    // The text form has to be recognised in the plain file and in the archive's member alike, so
    // both rounds share their checks.
    for (const bool zipped : {false, true}) {
        SCOPED_TRACE(zipped ? "in a zip archive" : "plain");
        test::TempDir dir;
        const std::string path = dir / (zipped ? "gb.zip" : "gb.dat");
        dir.write(zipped ? "gb.zip" : "gb.dat",
                  zipped ? test::zipped("Nintendo - Game Boy.dat", text) : text);
        Dat dat;
        std::string error;
        ASSERT_TRUE(load_dat(path, dat, error)) << error;
        EXPECT_EQ(dat_title(dat), "Nintendo - Game Boy (20261201-000000)");
        // Alpha gives one, Beta two and Gamma one: a rom block makes an entry of its own, so a
        // game with two of them counts twice.
        ASSERT_EQ(dat.roms.size(), 4u);  // the resource's rom is no game's
        const DatRom& alpha = dat.roms[0];
        EXPECT_EQ(alpha.game, "Alpha \"A\" (World)");
        EXPECT_EQ(alpha.size, 9u);
        // Comes from the words flags verified, and has to give the value that the status attribute
        // gives in the XML.
        EXPECT_EQ(alpha.status, RomStatus::verified);
        EXPECT_TRUE(alpha.has_crc32 && alpha.has_md5 && alpha.has_sha1 && alpha.has_sha256);
        EXPECT_EQ(alpha.crc32, 0xcbf43926u);
        EXPECT_EQ(alpha.sha1[0], 0xf7);
        EXPECT_EQ(alpha.sha256[31], 0x25);
        EXPECT_EQ(dat.roms[1].game, "Beta");
        EXPECT_EQ(dat.roms[1].size, 32768u);
        EXPECT_EQ(dat.roms[1].crc32, 0xabcdef01u);
        EXPECT_EQ(dat.roms[1].status, RomStatus::good);
        EXPECT_FALSE(dat.roms[1].has_md5 || dat.roms[1].has_sha1);
        // This is Beta's second rom block. Its status pair must not touch the first, which stays
        // good.
        EXPECT_EQ(dat.roms[2].status, RomStatus::baddump);
        EXPECT_EQ(dat.roms[3].game, "Gamma");
    }
}

// As in the XML: an entry it cannot read is left out.
TEST(Dat, LeavesOutClrMameProEntriesItCannotRead)
{
    test::TempDir dir;
    // A block may stand on one line, as blanks and line ends separate words alike. In size 9k the
    // number has to take the whole word: reading the 9 and dropping the k would let the entry in.
    // Again there is one fault per entry, with the good one last.
    dir.write("gb.dat",
              "clrmamepro ( name D )\n"
              "game ( name \"short crc\" rom ( name a size 9 crc cbf439 ) )\n"
              "game ( name \"bad sha1\" rom ( name a size 9 crc cbf43926 sha1 zz ) )\n"
              "game ( name \"no size\" rom ( name a crc cbf43926 ) )\n"
              "game ( name \"odd size\" rom ( name a size 9k crc cbf43926 ) )\n"
              "game ( name \"odd status\" rom ( name a size 9 crc cbf43926 status great ) )\n"
              "game ( name kept rom ( name a size 9 crc cbf43926 ) )\n");
    Dat dat;
    std::string error;
    ASSERT_TRUE(load_dat(dir / "gb.dat", dat, error)) << error;
    ASSERT_EQ(dat.roms.size(), 1u);
    EXPECT_EQ(dat.roms[0].game, "kept");
}

// One input that load_dat has to refuse. The name becomes part of the test's name, so it must be
// unique and made of letters, digits and underscores.
struct Refusal {
    const char* name;
    std::string content;  // written as the file; "<none>": no file, "<dir>": a directory
    const char* says;     // in the message
};

// Stands above refusals because that table reads it while being initialised: variables of one
// source file are set up in the order they are written, and lower down this string would not be
// constructed yet.
const std::string whole = test::logiqx("D", "1", {{"Alpha", test::dump_rom()}});

// The archives are built by test::zipped during static initialisation, before the tests run. The
// stray word is at byte 22 counted from 0: the line before it has 21 characters and its line end.
// Half of whole breaks off inside the XML, and the 40 bytes kept of the damaged archive lack the
// directory that a zip has at its end.
const Refusal refusals[] = {
    {.name = "missing", .content = "<none>", .says = "No such file or directory: check the name"},
    {.name = "directory", .content = "<dir>", .says = "it is a directory"},
    {.name = "empty_file", .content = "", .says = "is empty"},
    {.name = "truncated_xml", .content = whole.substr(0, whole.size() / 2), .says = "not well-formed XML"},
    {.name = "plain_text", .content = "Alpha 123456789 cbf43926\n", .says = "not well-formed XML"},
    {.name = "wrong_root",
     .content = "<?xml version=\"1.0\"?>\n<softwarelist name=\"gameboy\"/>\n",
     .says = "its root element is <softwarelist>, not <datafile>"},
    {.name = "clrmamepro_cut_short",
     .content = "clrmamepro (\n\tname \"Nintendo - Game Boy\"\n)\n\ngame (\n\tname \"Alpha\"\n\trom ( name "
                "\"Alpha.gb\" size 9 crc cbf43926 )\n",
     .says = "ClrMamePro text DAT cut short (a block not closed"},
    {.name = "clrmamepro_open_quote",
     .content = "clrmamepro (\n\tname \"Nintendo - Game Boy\n)\n",
     .says = "ClrMamePro text DAT cut short (a quote not closed"},
    {.name = "clrmamepro_no_rom",
     .content = "clrmamepro (\n\tname \"D\"\n)\ngame (\n\tname \"Alpha\"\n)\n",
     .says = "ClrMamePro text DAT that lists no ROM"},
    {.name = "clrmamepro_stray_word",
     .content = "clrmamepro ( name D )\nstray\ngame ( name A rom ( name a size 9 crc cbf43926 ) )\n",
     .says = "with \"stray\" at byte 22 where a block"},
    {.name = "clrmamepro_zip_empty_member", .content = test::zipped("gb.dat", ""), .says = "is empty"},
    {.name = "no_game", .content = test::logiqx("D", "1", {}), .says = "lists no ROM"},
    {.name = "zip_without_dat", .content = test::zipped("readme.txt", "x"), .says = "without a .dat file"},
    // An archive with no member at all: its end record alone, 22 bytes.
    {.name = "zip_with_nothing",
     .content = std::string("PK\5\6", 4) + std::string(18, '\0'),
     .says = "without a .dat file"},
    {.name = "damaged_zip",
     .content = test::zipped("gb.dat", whole).substr(0, 40),
     .says = "not a zip archive that can be read"},
};

class DatRefusal : public testing::TestWithParam<Refusal> {};

// A refusal has to return false, with a message that opens with the path, holds the words of the
// case and stays on one line.
TEST_P(DatRefusal, SaysWhichFileAndWhy)
{
    const Refusal& r = GetParam();
    test::TempDir dir;
    // The name ends in .dat for the archives too, so the cases that expect a message about a zip
    // need the format to be told from the content, not from the ending.
    const std::string path = dir / "gb.dat";
    // The two marks are not written out as content: a file inside gb.dat makes gb.dat a directory,
    // and the mark for no file leaves the path absent.
    if (r.content == "<dir>")
        dir.write("gb.dat/inside", "");
    else if (r.content != "<none>")
        dir.write("gb.dat", r.content);
    Dat dat;
    std::string error;
    EXPECT_FALSE(load_dat(path, dat, error));
    // rfind from position 0 can match at the start alone, so this asks that the message begin with
    // the path.
    EXPECT_EQ(error.rfind(path, 0), 0u) << error;
    EXPECT_NE(error.find(r.says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Refusals, DatRefusal, testing::ValuesIn(refusals),
                         [](const testing::TestParamInfo<Refusal>& p) { return std::string(p.param.name); });

}  // namespace

namespace {

// Names and the header's strings are kept to 256 bytes, cut where a UTF-8
// character starts.
TEST(Dat, KeepsNamesToTheirBound)
{
    test::TempDir dir;
    // The two bytes after the 255 g are one character. A cut at 256 bytes would keep C3 without
    // A9, so the name must end one byte earlier, at 255; the h lie past the bound and must not
    // turn up.
    const std::string long_game = std::string(255, 'g') + "\xC3\xA9" + std::string(100, 'h');
    dir.write("gb.dat",
              test::logiqx(std::string(300, 'N'), std::string(300, 'V'), {{long_game, test::dump_rom()}}));
    Dat dat;
    std::string error;
    ASSERT_TRUE(load_dat(dir / "gb.dat", dat, error)) << error;
    // Of 300 one-byte characters the full 256 stay, since a character starts at the cut.
    EXPECT_EQ(dat.name, std::string(256, 'N'));
    EXPECT_EQ(dat.version, std::string(256, 'V'));
    ASSERT_EQ(dat.roms.size(), 1u);
    EXPECT_EQ(dat.roms[0].game, std::string(255, 'g'));
}

// The budget counts the DAT's text, the parser's tree of it and its
// entries: a DAT that needs more than is left is refused with the numbers.
TEST(Dat, RefusesADatBeyondTheBudgetLeft)
{
    test::TempDir dir;
    const std::string text = test::logiqx("D", "1", {{"kept", test::dump_rom()}});
    dir.write("gb.dat", text);
    // The same dat and error serve the three calls below, so a refusal must not spoil the object
    // for the load that follows.
    Dat dat;
    std::string error;
    // The text alone is over 100 bytes, so it is refused by its size. The message gives that size,
    // the 100 left and the total for a run, 1073741824 or 1 << 30.
    EXPECT_FALSE(load_dat(dir / "gb.dat", dat, error, 100));
    EXPECT_EQ(error,
              dir / "gb.dat" + " holds " + std::to_string(text.size()) +
                  " bytes, more than the 100 bytes left of the 1073741824 that the DATs of one run may "
                  "take: name the DAT of the cartridge's system alone");
    // Room for the text and 10 bytes more: the size passes, and it is the tree that no longer
    // fits. The message then names the total alone, not what was left.
    EXPECT_FALSE(load_dat(dir / "gb.dat", dat, error, text.size() + 10));
    EXPECT_EQ(
        error,
        dir / "gb.dat" +
            " takes more memory to read than the 1073741824 bytes that the DATs of one run may take: name the DAT of the cartridge's system alone");
    // 1 << 20 adds 1048576 bytes, enough for the tree and the one entry of this small DAT.
    EXPECT_TRUE(load_dat(dir / "gb.dat", dat, error, text.size() + (1u << 20))) << error;
    // A count of the bare entry records alone would give just this size and fail here.
    EXPECT_GT(dat_memory(dat), sizeof(DatRom));
}

}  // namespace
