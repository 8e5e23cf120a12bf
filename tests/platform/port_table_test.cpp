#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/port_table.h"
#include "tests/support/param_names.h"
#include "tests/support/temp_dir.h"

namespace {

using test::TempDir;

std::vector<KernelPort> read(const TempDir& proc) { return read_kernel_ports(proc.path()); }

TEST(KernelPorts, ReadsTheBaseOfEachPortInTheKernelsOrder)
{
    TempDir proc;
    proc.write("parport1/base-addr", "632\t1656\n");
    proc.write("parport0/base-addr", "888\t1912\n");
    proc.write("parport10/base-addr", "53264\t53256\n");
    proc.write("parport2/base-addr", "956\t-1\n");
    proc.write("default/spintime", "500\n");
    EXPECT_EQ(read(proc), (std::vector<KernelPort>{{0, 0x378}, {1, 0x278}, {2, 0x3BC}, {10, 0xD010}}));
}

TEST(KernelPorts, LeavesOutPortsWithoutAUsableBase)
{
    TempDir proc;
    proc.write("parport0/base-addr", "0\t0\n");          // a USB adapter: no I/O base
    proc.write("parport1/base-addr", "888\t1912\n");
    proc.write("parport2/autoprobe", "\n");              // no base-addr file
    proc.write("parport3/base-addr", "65532\t0\n");      // base + 4 beyond 0xFFFF
    proc.write("parport4/base-addr", "garbage\n");
    proc.write("parportx/base-addr", "632\t1656\n");
    proc.write("parport5/base-addr", "65531\t0\n");      // 0xFFFB: the highest that fits
    EXPECT_EQ(read(proc), (std::vector<KernelPort>{{1, 0x378}, {5, 0xFFFB}}));
}

TEST(KernelPorts, NoListIsAnEmptyTable)
{
    TempDir proc;
    EXPECT_TRUE(read_kernel_ports(proc / "missing").empty());
    EXPECT_TRUE(read(proc).empty());
}

struct ListCase {
    const char* text;
    std::vector<uint16_t> bases;  // empty: refused
    const char* why = "";
};

class PortList : public testing::TestWithParam<ListCase> {};

TEST_P(PortList, ParsesOrRefuses)
{
    const ListCase& c = GetParam();
    std::vector<uint16_t> bases{0x1234};
    std::string error;
    bool ok = parse_port_list(c.text, bases, error);
    if (!c.bases.empty()) {
        EXPECT_TRUE(ok) << error;
        EXPECT_EQ(bases, c.bases);
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(bases, std::vector<uint16_t>{0x1234}) << "a refused list must leave the table alone";
        EXPECT_EQ(error, std::string("KFL14_PORTS=") + c.text + ": " + c.why +
                             ": give one or two hexadecimal base addresses, for example KFL14_PORTS=0x378 "
                             "or KFL14_PORTS=0x378,0x278");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortList,
    testing::Values(ListCase{"0x378", {0x378}}, ListCase{"378", {0x378}}, ListCase{"0X3BC", {0x3BC}},
                    ListCase{"0x378,0x278", {0x378, 0x278}}, ListCase{"0xd010,378", {0xD010, 0x378}},
                    ListCase{"0xfffb", {0xFFFB}}, ListCase{"0x0000378", {0x378}},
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
                    ListCase{"0x37d,0x378", {0x37D, 0x378}}),
    [](const testing::TestParamInfo<ListCase>& p) { return "ports_" + test::name_of_text(p.param.text); });

}  // namespace
