// The real machine: the printer-port table and each port driven through
// ppdev or by raw port I/O.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/port_table.h"
#include "platform/ppdev.h"
#include "platform/raw_io.h"

struct HwSettings {
    std::string io;     // KFL14_IO: "" (choose), "ppdev" or "raw"
    std::string ports;  // KFL14_PORTS: "" for the kernel's list
    std::string kernel_dir = kernel_port_dir;
    std::string dev_dir = "/dev";
};

// The table is KFL14_PORTS or the first two ports of the kernel's list.
// Each port goes through ppdev when its device opens, else by raw I/O
// where that is permitted; KFL14_IO forces one way. No ports at all is an
// empty table, not an error, unless KFL14_IO asked for a way. On failure
// returns nullptr, having released what it took, and sets error to one
// line naming the problem and the fix.
//
// A port driven by raw I/O is claimed through its ppdev device for the run
// (exclusively where the kernel grants it), so that no other driver uses
// it meanwhile; a port held by another is refused as ppdev refuses it.
// Where the port has no ppdev device, one line on standard error says that
// nothing keeps other drivers off it.
//
// Raw I/O looks for a port's ECR at the ECP high base that KFL14_PORTS
// names, or that the kernel prints for a port it lists with EPP
// among its modes, and uses it only where the kernel's test finds one; a
// port named only by its base is driven by its five registers alone.
std::unique_ptr<Backend> open_hw_backend(const HwSettings& settings, PpdevSys& sys, PortIo& io,
                                         std::string& error);

// The same with the kernel's list of ports given, as a simulated machine
// lists its own.
std::unique_ptr<Backend> open_hw_ports(const HwSettings& settings, const std::vector<KernelPort>& kernel,
                                       PpdevSys& sys, PortIo& io, std::string& error);
