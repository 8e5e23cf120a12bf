// The link between a run and the process that holds a bench's cartridge of
// another model (mGBA's, which kfl14-sim runs: kfl14 itself does not link
// the emulator). One stream socket; the run sends a request, the cartridge
// answers the ones that return something. Numbers are little-endian.
//
//   hello  cartridge -> run  1 byte 1, then u32 state size; or 0, then u16
//                            length and a line that says why it did not start
//   'R' addr(u16)            one bus read: 1 byte back
//   'W' addr(u16) value(u8)  one bus write: nothing back
//   'G'                      the state: u32 size and the bytes back
//   'L' u32 size, bytes      loads a state: 1 byte back, 1 when it took
//   'Q'                      ends: the cartridge writes its save file into
//                            the bench, answers as hello does (1, u32 0; or
//                            0 and the reason), and exits
// A run that ends without 'Q' (killed) closes the socket: the cartridge
// then writes its save file all the same, as the bench's own SRAM keeps
// what was written, and exits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

// The descriptor the cartridge's process finds the socket on.
inline constexpr int cartridge_link_fd = 3;
// kfl14-sim's subcommand that runs the cartridge of the bench DIR on that
// descriptor: kfl14-sim serve-cartridge DIR.
inline constexpr const char* cartridge_server_command = "serve-cartridge";

// Whole reads and writes on the socket, through interruptions; false at the
// end of the stream or on an error.
bool link_read(int fd, void* data, size_t size);
bool link_write(int fd, const void* data, size_t size);
bool link_read_u32(int fd, uint32_t& value);
bool link_write_u32(int fd, uint32_t value);
// A reason line: u16 length, then the text.
bool link_write_reason(int fd, const std::string& reason);
bool link_read_reason(int fd, std::string& reason);

}  // namespace sim
