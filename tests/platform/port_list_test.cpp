/*
 * Checks the listing of kernel ports and the step that turns /dev/parportN names into base
 * addresses. The listing runs on two temporary directories that stand for the kernel's parport
 * tree and for /dev, so its result does not depend on the host's own ports. The name cases run
 * against a fixed table instead, and each expects either the resolved text or the full error.
 */
#include "platform/port_list.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/port_table.h"
#include "tests/support/temp_dir.h"

namespace {

using test::TempDir;

// Each port's modes, holder and device as the kernel and /dev show them.
TEST(PortListing, ShowsModesHolderAndDeviceOfEachPort)
{
    // The base-addr numbers are decimal: 888 is 0x378 and 1912 is 0x778. The -1 of parport1 must
    // come out as an ECP base of 0.
    TempDir proc;
    proc.write("parport0/base-addr", "888\t1912\n");
    proc.write("parport0/modes", "PCSPP,TRISTATE,COMPAT,EPP,ECP\n");
    proc.write("parport0/devices/active", "lp\n");
    proc.write("parport1/base-addr", "632\t-1\n");
    proc.write("parport1/modes", "PCSPP,TRISTATE\n");
    proc.write("parport1/devices/active", "none\n");
    TempDir dev;
    // Only parport0 gets a device file, which its owner may read and write; parport1 has none, so
    // its access text must carry the system's reason.
    dev.write("parport0", "");
    ::chmod((dev.path() + "/parport0").c_str(), 0600);

    const std::vector<ListedPort> ports = list_kernel_ports(proc.path(), dev.path());
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].name, "parport0");
    EXPECT_EQ(ports[0].base, 0x378);
    EXPECT_EQ(ports[0].ecp_base, 0x778);
    EXPECT_EQ(ports[0].modes, "PCSPP,TRISTATE,COMPAT,EPP,ECP");
    EXPECT_EQ(ports[0].holder, "lp");
    EXPECT_EQ(ports[0].device, dev.path() + "/parport0");
    EXPECT_EQ(ports[0].access, "this user may open it");
    EXPECT_EQ(ports[1].ecp_base, 0);
    EXPECT_EQ(ports[1].holder, "none");
    EXPECT_EQ(ports[1].access, "this user may not open it (No such file or directory)");
}

struct DeviceCase {
    const char* name;
    std::string ports;
    bool ok;
    std::string resolved;  // or the error
};

// Number 1 is left out, so that /dev/parport1 names a port the table does not hold.
const std::vector<KernelPort> kernel = {{0, 0x378, 0x778, true, true}, {2, 0x278, 0, true, false}};

const DeviceCase device_cases[] = {
    {"device_with_ecp", "/dev/parport0", true, "0x378:0x778"},
    {"device_without_ecp", "/dev/parport2", true, "0x278"},
    {"device_and_base", "/dev/parport2,0x3bc", true, "0x278,0x3bc"},
    {"bases_unchanged", "378,0x278:0x678", true, "378,0x278:0x678"},
    {"unlisted_device", "0x3bc,/dev/parport1", false,
     "KFL14_PORTS=0x3bc,/dev/parport1: the kernel lists no port /dev/parport1 with an I/O base: "
     "`kfl14 --list-ports` shows the ports it lists"},
    // Not a device name: left for the base parser, which refuses it.
    {"no_number", "/dev/parport", true, "/dev/parport"},
    {"letters", "/dev/parportx", true, "/dev/parportx"},
};

class PortDevices : public testing::TestWithParam<DeviceCase> {};

TEST_P(PortDevices, ResolveToTheKernelsBases)
{
    const DeviceCase& c = GetParam();
    // This starting text shows whether a refused list left the result alone.
    std::string resolved = "untouched";
    std::string error;
    EXPECT_EQ(resolve_port_devices(c.ports, kernel, resolved, error), c.ok);
    EXPECT_EQ(c.ok ? resolved : error, c.resolved);
    if (!c.ok) {
        EXPECT_EQ(resolved, "untouched");
    }
}

INSTANTIATE_TEST_SUITE_P(Kfl14Ports, PortDevices, testing::ValuesIn(device_cases),
                         [](const testing::TestParamInfo<DeviceCase>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
