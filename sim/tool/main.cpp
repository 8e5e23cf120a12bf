// kfl14-sim: makes, shows and changes simulated benches, and writes Game Boy
// test images. kfl14 runs on a bench when KFL14_SIM names its directory.
// This file reads the command line; the commands are in bench_commands.cpp
// and mkrom.cpp, their choices and help in choices.cpp.

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "process/standard_descriptors.h"
#include "sim/bench/camera_album.h"
#include "sim/bench/cartridge_link.h"
#include "sim/bench/config_keys.h"
#include "sim/tool/bench_commands.h"
#include "sim/tool/choices.h"
#include "sim/tool/mkrom.h"
#include "sim/tool/serve.h"

namespace {

using namespace simtool;

// What a command printed must have reached standard output (a full disk,
// /dev/full): otherwise the run fails, with one line that says so, even
// when the command itself succeeded.
int checked_output(int status)
{
    // Cleared so that the reason printed is the flush's own and not left over from the command.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int reason = errno;
    // ferror catches a write that failed earlier, when the buffer filled during the run: the last
    // flush can succeed after that. Its errno is gone by then, so the message gives a reason only
    // when the flush itself failed.
    if (flushed && !std::ferror(stdout)) return status;
    std::fprintf(
        stderr,
        "kfl14-sim: standard output could not be written%s%s%s: the command's messages are lost; free "
        "space on its disk or send them elsewhere\n",
        flushed ? "" : " (", flushed ? "" : std::strerror(reason), flushed ? "" : ")");
    // A command that failed keeps its own exit code; a success turns into 1.
    return status == 0 ? 1 : status;
}

// Subcommands by name; used before the parser, which would take an unknown
// one for a stray argument.
bool is_subcommand(const CLI::App& app, const std::string& name)
{
    // The empty filter makes CLI11 return all subcommands; without an argument it would return
    // those already parsed, none at this point.
    for (const CLI::App* sub : app.get_subcommands({}))
        if (sub->get_name() == name) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // Comes before anything else: a file opened while one of the descriptors 0 to 2 is closed
    // would take its number, and messages would then go into that file.
    open_standard_descriptors();
    // Not for users: a run on a bench with mGBA's cartridge starts it.
    if (argc == 3 && std::string(argv[1]) == sim::cartridge_server_command)
        return simtool::serve_cartridge(argv[2]);
    CLI::App app{
        "kfl14-sim: simulated benches for kfl14 (run kfl14 with KFL14_SIM=DIR) and Game Boy test images",
        "kfl14-sim"};
    // Exactly one subcommand, so the chain at the end needs no case for none or for two.
    app.require_subcommand(1);
    // The version is joined at compile time, so KFL14_VERSION must be a string literal.
    app.set_version_flag("--version", "kfl14-sim " KFL14_VERSION);

    // The options below write into this object while app.parse runs, some through lambdas that
    // hold a reference to it, so it has to live until then. CLI11 runs these callbacks in the
    // order the options were added, not as typed: the order of the blocks below is thus the order
    // of the entries in port_values and values.
    NewOptions made;
    CLI::App* make = app.add_subcommand("new", "make a bench in DIR (a new or empty directory)");
    make->add_option("DIR", made.dir, "bench directory")->required();
    make->footer(new_footer());
    add_cartridge_options(make, made.cartridge, false);
    make->add_option_function<std::string>(
            "--cartridge", [&made](const std::string& v) { made.cartridge.mgba = v == "mgba"; },
            "whose model the cartridge is: bench (the default), or mgba, the emulator mGBA's, its mapper and "
            "save from the header of --rom (no --flash, --mapper or --sram)")
        ->check(CLI::IsMember({"bench", "mgba"}));
    // The option is kept for two uses after the parse: its count tells --ports "" from no --ports,
    // and it is exempt from the test for empty values.
    CLI::Option* ports_option = make->add_option(
        "--ports", made.ports,
        "printer-port table as KFL14_PORTS gives it: one or two hexadecimal bases such as 0x378,0x278 or 378,278, "
        "each with its ECP high base after a colon where it is not base + 0x400 (0xd010:0xd000); \"\" for none "
        "(default 0x378)");
    // Kept for its count, because 0 is both the field's initial value and a real answer, "no
    // card".
    CLI::Option* card_port_option = make->add_option(
        "--card-port", made.card_port, "position of the card's port in the table; 0: no card (default 1)");
    make->add_option(
            "--port-chip", made.port_chip,
            "chip of every port: spp (no EPP hardware), epp (EPP registers), ecp-epp (EPP registers "
            "behind the ECR's mode, the default), ps2 (no EPP hardware, data lines that turn round) or ecp "
            "(an ECR, no EPP: a BIOS set to ECP)")
        ->check(CLI::IsMember(port_chip_names()));
    // Before the port options: --port-irq, given too, comes after it.
    make->add_option_function<std::string>(
            "--port-pnp",
            [&made](const std::string& v) {
                // "no" writes pnp as false and leaves the interrupt alone.
                made.port_values.emplace_back("pnp", v == "yes" ? "true" : "false");
                // With --port-irq 5 as well, port_values holds irq 7 and after it irq 5.
                if (v == "yes") made.port_values.emplace_back("irq", "7");
            },
            "every port is found through Plug and Play with one I/O range: yes (irq 7 unless --port-irq says "
            "otherwise, no ECP base: base-addr \"888 0\"), or no (the default, an ISA-probed port)")
        ->check(CLI::IsMember({"yes", "no"}));
    make->add_option_function<std::string>(
            "--port-holder",
            [&made](const std::string& v) {
                // "lp-busy:30" becomes holder = lp-busy and lp_busy_seconds = 30; "lp" has no
                // colon and sets the holder alone. The check below has run before this, so no
                // other shape arrives here.
                const size_t colon = v.find(':');
                made.port_values.emplace_back("holder", v.substr(0, colon));
                if (colon != std::string::npos)
                    made.port_values.emplace_back("lp_busy_seconds", v.substr(colon + 1));
            },
            "the other kernel driver on every port: none (the default); lp-idle (lp loaded and idle: the "
            "exclusive claim is refused, a shared one granted); lp-busy:SECONDS (lp printing, which lets go "
            "after SECONDS); or lp (lp holds the port for ever)")
        ->type_name("HOLDER")
        ->check(
            [](const std::string& v) -> std::string {
                // A CLI11 check returns an empty string to accept a value and the error text to
                // refuse it.
                if (v == "none" || v == "lp" || v == "lp-idle") return "";
                // "lp-busy:" is 8 characters, so the length allows one to four digits. The tests
                // before std::stoul make sure that it gets digits alone and few enough not to
                // overflow, or it would throw: 3600 passes, 3601 is refused by the comparison, and
                // 10000 by its length.
                if (v.starts_with("lp-busy:") && v.size() > 8 && v.size() <= 12 &&
                    v.find_first_not_of("0123456789", 8) == std::string::npos &&
                    std::stoul(v.substr(8)) <= 3600)
                    return "";
                return "give none, lp-idle, lp-busy:SECONDS (0 to 3600) or lp";
            },
            "HOLDER");
    for (const PortOption& option : port_options()) {
        // key and yes_no are copied into the lambda, which runs during the parse, long after this
        // turn of the loop has ended.
        const std::string key = option.key;
        const bool yes_no = option.yes_no;
        make->add_option_function<std::string>(
                option.name,
                [&made, key, yes_no](const std::string& v) {
                    // Config keys take true and false where the option takes yes and no; other
                    // values go through as typed.
                    made.port_values.emplace_back(key, !yes_no ? v : v == "yes" ? "true" : "false");
                },
                option.help)
            ->check(CLI::IsMember(option_values(option)));
    }
    make->add_option_function<std::string>(
            "--kernel-fifo",
            [&made](const std::string& v) {
                // The kernel and card options go into values, not port_values, as they describe
                // the whole bench and not each port.
                made.values.emplace_back("kernel_fifo", v == "yes" ? "true" : "false");
            },
            "the kernel is built with CONFIG_PARPORT_PC_FIFO: yes, or no (the default, as Debian's): only with yes "
            "and an interrupt does an ecp-epp port list ECP")
        ->check(CLI::IsMember({"yes", "no"}));
    make->add_option_function<std::string>(
            "--kernel-epp-ops",
            [&made](const std::string& v) { made.values.emplace_back("kernel_epp_ops", v); },
            "the kernel's EPP operations on an ecp-epp chip: ecpepp (the default: the ECR switched to EPP mode "
            "round each call) or plain (a pure EPP chip's, as a 64-bit kernel can choose: ppdev's EPP cycles "
            "reach nothing)")
        ->check(CLI::IsMember({"ecpepp", "plain"}));
    make->add_option_function<std::string>(
            "--kernel-load-probes",
            [&made](const std::string& v) {
                made.values.emplace_back("kernel_load_probes", v == "yes" ? "true" : "false");
            },
            "parport_pc is loaded at the start of each run through the kernel's models, its probes reaching "
            "the card first: yes, or no (the default)")
        ->check(CLI::IsMember({"yes", "no"}));
    make->add_option_function<std::string>(
            "--ppdev-claim-sleeper",
            [&made](const std::string& v) { made.values.emplace_back("ppdev_claim_sleeper", v); },
            "another program sleeps in PPCLAIM for SECONDS from each run's start, holding ppdev's lock: every "
            "ppdev call waits for it (default 0: none)")
        ->type_name("SECONDS")
        ->check(CLI::Range(0, 3600));
    make->add_option_function<std::string>(
            "--card-epp-handshake",
            [&made](const std::string& v) {
                made.values.emplace_back("card_epp_handshake", v == "yes" ? "true" : "false");
            },
            "the card drives nWait in EPP cycles: yes (the default), or no (every hardware EPP cycle ends in the "
            "port's time-out, the data moved all the same; the kernel's software handshake never ends)")
        ->check(CLI::IsMember({"yes", "no"}));
    // Recorded as a flag instead of a port value, because it concerns the card's port alone and
    // that port is not settled until the whole command line has been read.
    make->add_flag(
        "--no-epp", made.no_epp,
        "EPP is switched off on the card's port (as in the BIOS set-up): its chip works as an spp chip");
    make->add_flag("--no-spp", made.no_spp, "SPP cycles do not work on the card's port");
    // Kept as text: the parser checks nothing here but that it is not empty.
    make->add_option("--clock", made.clock,
                     "an MBC3's clock reads D:HH:MM:SS (days 0-511) now and runs on from there with the "
                     "host's time (default 0:00:00:00)")
        ->type_name("D:HH:MM:SS");
    // The range starts at 1, so a count of 0 after the parse means that --photos was not given.
    make->add_option("--photos", made.photos,
                     "a Pocket Camera's SRAM holds an album of N photos of test patterns (1 to 30)")
        ->type_name("N")
        ->check(CLI::Range(1u, sim::camera_slots));
    // "1,8,15" is split into three values, and each must pass the range check. Photo 5 is in slot
    // 28 % 30 + 1 = 29 and photo 6 in slot 35 % 30 + 1 = 6; as 7 and 30 have no common factor, 30
    // photos fill 30 different slots.
    make->add_option("--deleted", made.deleted,
                     "the photos of these slots (1 to 30, comma-separated) deleted as the Camera deletes "
                     "them: no longer in the album, still in their slots (photo n of --photos is in slot "
                     "7(n - 1) % 30 + 1: 1, 8, 15, 22, 29, 6, ...)")
        ->type_name("LIST")
        ->delimiter(',')
        ->check(CLI::Range(1u, sim::camera_slots));
    // Gives each fault and busy-reads key an option made from its name and help, so a new key of
    // that sort needs no change here.
    for (const sim::ConfigKey& key : sim::config_keys()) {
        if (!named_by_option(key)) continue;
        // A copy for the lambdas, which run after the loop has moved on.
        std::string name = key.name;
        // A boolean key becomes a flag without a value: giving it writes "true", and leaving it
        // out writes nothing, so the default stands.
        if (key.kind == sim::ConfigKey::Kind::boolean)
            make->add_flag_callback(
                option_for(name), [&made, name] { made.values.emplace_back(name, "true"); },
                key.help + " (" + name + ")");
        else
            make->add_option_function<std::string>(
                    option_for(name),
                    [&made, name](const std::string& v) { made.values.emplace_back(name, v); },
                    key.help + " (" + name + ")")
                ->type_name("N");
    }
    // Must stay the last option that appends to made.values; that is what puts its entries after
    // those of the named options.
    make->add_option_function<std::vector<std::string>>(
            "--set",
            [&made](const std::vector<std::string>& items) {
                for (const std::string& item : items) {
                    // The first = splits, so a value may contain more of them: "card_port=2" gives
                    // card_port and 2. An item without = is passed on with an empty value, not
                    // dropped.
                    size_t eq = item.find('=');
                    made.values.emplace_back(item.substr(0, eq),
                                             eq == std::string::npos ? "" : item.substr(eq + 1));
                }
            },
            "any key of config.toml, applied after the other options")
        ->type_name("KEY=VALUE");

    std::string shown;
    CLI::App* show =
        app.add_subcommand("show", "print what a bench holds, then its settings and its card's state");
    show->add_option("DIR", shown, "bench directory")->required();

    // "set DIR card_port 2" gives set_first = card_port and one entry in set_rest; "set DIR
    // card_port=2" leaves set_rest empty, which is why VALUE is not required. Telling the two
    // forms apart is left to run_set.
    std::string set_dir, set_first;
    std::vector<std::string> set_rest;
    CLI::App* set =
        app.add_subcommand("set", "change keys of a bench's config.toml: KEY VALUE, or KEY=VALUE pairs");
    set->add_option("DIR", set_dir, "bench directory")->required();
    set->add_option("KEY", set_first,
                    "key, as in config.toml: card_port, port1.epp, faults.mx_erase_fail, ...; or KEY=VALUE")
        ->required();
    set->add_option("VALUE", set_rest, "new value; or more KEY=VALUE pairs");

    SwapOptions swapped;
    CLI::App* swap = app.add_subcommand(
        "swap", "put another cartridge into a bench: its ports, card and faults stay, its SRAM is blank");
    swap->add_option("DIR", swapped.dir, "bench directory")->required();
    // --cartridge is not offered here, so swapped.cartridge.mgba stays false after the parse.
    add_cartridge_options(swap, swapped.cartridge, true);

    std::string reset_dir;
    bool reset_faults = false;
    CLI::App* reset = app.add_subcommand(
        "reset", "switch a bench's card off and on: the next run finds it as just powered on");
    reset->add_option("DIR", reset_dir, "bench directory")->required();
    reset->add_flag("--faults", reset_faults, "also clear every faults.* key of config.toml");

    std::string dat_dir;
    CLI::App* dat = app.add_subcommand(
        "dat",
        "print a DAT (Logiqx XML, as No-Intro's) that lists the game in a bench's cartridge: "
        "kfl14-sim dat DIR > bench.dat, then kfl14 -b backup.gb --dat bench.dat");
    dat->add_option("DIR", dat_dir, "bench directory")->required();

    simtool::MkromOptions rom;
    CLI::App* mkrom = app.add_subcommand(
        "mkrom", "write a Game Boy test image: valid header and checksums, every bank different");
    mkrom->add_option("FILE", rom.file, "image file to write (a new one, unless --force)")->required();
    // Sizes, types and RAM sizes are explained by functions of mkrom's own, next to the options
    // they describe.
    mkrom->add_option("--size", rom.size, simtool::mkrom_size_help())->required();
    mkrom->add_option("--type", rom.type, simtool::mkrom_type_help());
    mkrom->add_option("--title", rom.title, "title, at most 16 bytes (default KFL14 TEST)");
    mkrom->add_option("--ram", rom.ram, simtool::mkrom_ram_help());
    mkrom->add_option("--seed", rom.seed,
                      "number from 0 to 0xFFFFFFFF the banks' contents follow (default 0)");
    mkrom->add_flag("--force", rom.force, "overwrite FILE when it exists");

    // An argument that begins with a dash, such as --help, goes on to the parser, and so does an
    // empty command line. An empty first argument is caught here, since its first character is the
    // terminating zero.
    if (argc > 1 && argv[1][0] != '-' && !is_subcommand(app, argv[1])) {
        std::fprintf(stderr,
                     "kfl14-sim: %s is not a subcommand: give new, show, set, swap, reset, dat or mkrom (see "
                     "kfl14-sim --help)\n",
                     argv[1]);
        // The same code as the parser's usage errors below.
        return 2;
    }
    // CLI11 also reports --help and --version by throwing, so this path is not for mistakes alone.
    // app.exit prints the text and returns 0 for those two and a number of its own for an error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version end the run with 0; every usage error with 2.
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    // An empty value is a mistake (an unset shell variable), never "not
    // given": --rom '' would make a blank cartridge. --ports "" is the one
    // that means something: no printer port.
    for (const CLI::App* command : app.get_subcommands())
        for (const CLI::Option* option : command->get_options())
            for (const std::string& value : option->results())
                if (value.empty() && option != ports_option) {
                    // An option without a name still gets a readable message.
                    const std::string name = option->get_name().empty() ? "a value" : option->get_name();
                    std::fprintf(stderr,
                                 "kfl14-sim: %s is an empty string: give it a value, or leave the option out "
                                 "(see kfl14-sim %s --help)\n",
                                 name.c_str(), command->get_name().c_str());
                    return 2;
                }
    // Taken from the count because the value cannot tell: --ports "" leaves the same empty string
    // as no --ports at all.
    made.ports_given = ports_option->count() > 0;
    made.card_port_given = card_port_option->count() > 0;

    int status = 0;
    // The parser has made sure that one subcommand was given, so the last branch can only be
    // mkrom. A new subcommand needs its own branch before it, and its name in the message for
    // unknown subcommands above.
    if (make->parsed())
        status = run_new(made);
    else if (show->parsed())
        status = run_show(shown);
    else if (set->parsed())
        status = run_set(set_dir, set_first, set_rest);
    else if (swap->parsed())
        status = run_swap(swapped);
    else if (reset->parsed())
        status = run_reset(reset_dir, reset_faults);
    else if (dat->parsed())
        status = run_dat(dat_dir);
    else
        status = simtool::run_mkrom(rom);
    // Done after the command has returned, so that the flush covers all it printed.
    return checked_output(status);
}
