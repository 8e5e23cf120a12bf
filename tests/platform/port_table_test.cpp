/*
 * Checks the two sources of the port table: the kernel's parport tree, read from a temporary
 * directory, and the text of KFL14_PORTS. The first tests write small trees and compare the whole
 * table that is read back, so an extra, missing or misplaced port fails them. The list cases give
 * one text each and expect either the parsed bases or a refusal with its exact message.
 */
#include "platform/port_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/param_names.h"
#include "tests/support/temp_dir.h"

namespace {

using test::TempDir;

std::vector<KernelPort> read(const TempDir& proc) { return read_kernel_ports(proc.path()); }

// The files are written out of order and the table must be sorted by number: by name, parport10
// would come before parport2. The numbers are decimal, so 53264 becomes 0xD010, and a second
// number of -1 becomes 0. The default directory holds no port and must add no entry.
TEST(KernelPorts, ReadsTheBaseOfEachPortInTheKernelsOrder)
{
    TempDir proc;
    proc.write("parport1/base-addr", "632\t1656\n");
    proc.write("parport0/base-addr", "888\t1912\n");
    proc.write("parport10/base-addr", "53264\t53256\n");
    proc.write("parport2/base-addr", "956\t-1\n");
    proc.write("default/spintime", "500\n");
    EXPECT_EQ(read(proc), (std::vector<KernelPort>{
                              {0, 0x378, 0x778}, {1, 0x278, 0x678}, {2, 0x3BC, 0}, {10, 0xD010, 0xD008}}));
}

// The two flags come from whole names in the modes list, EPP first and then ECP. The high base is
// kept whatever the modes say: parport1 has no ECP mode but still reports 0x678. The ECR lies at
// high base + 2, so 65534 would put it at 65536, and the high base becomes 0 while the port itself
// stays.
TEST(KernelPorts, ReadsTheEcpHighBaseAndTheModesOfEachPort)
{
    TempDir proc;
    proc.write("parport0/base-addr", "888\t1912\n");
    proc.write("parport0/modes", "PCSPP,TRISTATE,COMPAT,EPP,ECP,DMA\n");
    proc.write("parport1/base-addr", "632\t1656\n");
    proc.write("parport1/modes", "PCSPP,TRISTATE,EPP\n");
    proc.write("parport2/base-addr", "53264\t53256\n");
    proc.write("parport2/modes", "PCSPP,TRISTATE,COMPAT,ECP");
    proc.write("parport3/base-addr", "956\n");          // no second number
    proc.write("parport3/modes", "PCSPP,EPPX,XECP\n");  // names that only contain EPP and ECP
    proc.write("parport4/base-addr", "828\t65534\n");   // an ECR beyond 0xFFFF
    EXPECT_EQ(read(proc), (std::vector<KernelPort>{{0, 0x378, 0x778, true, true},
                                                   {1, 0x278, 0x678, true, false},
                                                   {2, 0xD010, 0xD008, false, true},
                                                   {3, 0x3BC, 0, false, false},
                                                   {4, 0x33C, 0, false, false}}));
}

// An unusable entry is dropped without stopping the read, and the ports that remain keep their own
// numbers, here 1 and 5. The last register is at base + 4, so 65531 just fits, ending at 65535.
TEST(KernelPorts, LeavesOutPortsWithoutAUsableBase)
{
    TempDir proc;
    proc.write("parport0/base-addr", "0\t0\n");  // a USB adapter: no I/O base
    proc.write("parport1/base-addr", "888\t1912\n");
    proc.write("parport2/autoprobe", "\n");          // no base-addr file
    proc.write("parport3/base-addr", "65532\t0\n");  // base + 4 beyond 0xFFFF
    proc.write("parport4/base-addr", "garbage\n");
    proc.write("parportx/base-addr", "632\t1656\n");
    proc.write("parport5/base-addr", "65531\t0\n");  // 0xFFFB: the highest that fits
    EXPECT_EQ(read(proc), (std::vector<KernelPort>{{1, 0x378, 0x778}, {5, 0xFFFB}}));
}

// A directory that does not exist and one that is empty give the same result, with no error to
// handle.
TEST(KernelPorts, NoListIsAnEmptyTable)
{
    TempDir proc;
    EXPECT_TRUE(read_kernel_ports(proc / "missing").empty());
    EXPECT_TRUE(read(proc).empty());
}

// One text for the parser; "why" is the middle part of the refusal message and is compared only
// when "bases" is empty.
struct ListCase {
    const char* text;
    std::vector<NamedPort> bases;  // empty: refused
    const char* why = "";
};

class PortList : public testing::TestWithParam<ListCase> {};

TEST_P(PortList, ParsesOrRefuses)
{
    const ListCase& c = GetParam();
    // The table starts with a made-up entry: an accepted list must replace it, not add to it, and
    // a refused one must leave it in place.
    std::vector<NamedPort> bases{{0x1234}};
    std::string error;
    bool ok = parse_port_list(c.text, bases, error);
    if (!c.bases.empty()) {
        EXPECT_TRUE(ok) << error;
        EXPECT_EQ(bases, c.bases);
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(bases, std::vector<NamedPort>{{0x1234}}) << "a refused list must leave the table alone";
        EXPECT_EQ(error, std::string("KFL14_PORTS=") + c.text + ": " + c.why +
                             ": give one or two hexadecimal base addresses, for example KFL14_PORTS=0x378 "
                             "or KFL14_PORTS=0x378,0x278, and after a colon the ECP high base of a port with "
                             "one (0x378:0x778)");
    }
}

// The limits are tried on both sides. A base may reach 0xfffb and a high base 0xfffd, since base +
// 4 and high base + 2 are then 0xffff. A high base of 0x376 puts the ECR at 0x378, the port's own
// base, and 0x776 puts it on the second port at 0x778. Ports at 0x378 and 0x37c share a register,
// while 0x37d is the first base clear of it. The value 0x10378 must be refused, not cut to 0x378.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortList,
    testing::Values(
        ListCase{"0x378", {{0x378}}}, ListCase{"378", {{0x378}}}, ListCase{"0X3BC", {{0x3BC}}},
        ListCase{"0x378,0x278", {{0x378}, {0x278}}}, ListCase{"0xd010,378", {{0xD010}, {0x378}}},
        ListCase{"0xfffb", {{0xFFFB}}}, ListCase{"0x0000378", {{0x378}}},
        ListCase{"0x378:0x778", {{0x378, 0x778}}}, ListCase{"0xd010:d008,0x278", {{0xD010, 0xD008}, {0x278}}},
        ListCase{"378:fffd", {{0x378, 0xFFFD}}}, ListCase{"0x378:", {}, "\"\" is not a hexadecimal address"},
        ListCase{"0x378:ecp", {}, "\"ecp\" is not a hexadecimal address"},
        ListCase{"0x378:0", {}, "\"0\" is not an ECP high base between 0x1 and 0xfffd"},
        ListCase{"0x378:0xfffe", {}, "\"0xfffe\" is not an ECP high base between 0x1 and 0xfffd"},
        ListCase{"0x378:0x376", {}, "an ECR at ECP high base + 2 lies among a port's registers"},
        ListCase{"0x378:0x776,0x778", {}, "an ECR at ECP high base + 2 lies among a port's registers"},
        ListCase{"", {}, "\"\" is not a hexadecimal address"},
        ListCase{"0x", {}, "\"0x\" is not a hexadecimal address"},
        ListCase{"lpt1", {}, "\"lpt1\" is not a hexadecimal address"},
        ListCase{"0x378 ", {}, "\"0x378 \" is not a hexadecimal address"},
        ListCase{"0x378,", {}, "\"\" is not a hexadecimal address"},
        ListCase{"0x378;0x278", {}, "\"0x378;0x278\" is not a hexadecimal address"},
        ListCase{"0", {}, "\"0\" is not a port base between 0x1 and 0xfffb"},
        ListCase{"0xfffc", {}, "\"0xfffc\" is not a port base between 0x1 and 0xfffb"},
        ListCase{"0x10378", {}, "\"0x10378\" is not a port base between 0x1 and 0xfffb"},
        ListCase{"0x378,0x278,0x3bc", {}, "the printer-port table holds two ports at most"},
        ListCase{"0x378,378", {}, "the two ports' registers overlap"},
        ListCase{"0x37c,0x378", {}, "the two ports' registers overlap"},
        ListCase{"0x37d,0x378", {{0x37D}, {0x378}}}),
    [](const testing::TestParamInfo<ListCase>& p) { return "ports_" + test::name_of_text(p.param.text); });

}  // namespace
