#!/usr/bin/env bash
# The main job on a simulated bench: builds kfl14, makes a bench with a
# 16-Mbit flash cartridge, generates a test ROM and writes, verifies and
# backs it up, saying what it does at each step. Everything lands in
# ./quickstart/. With KFL14_BIN=DIR it takes the programs already built in
# DIR and builds nothing (the test of the guide's examples runs it so).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
. tools/build_steps.sh
step() { echo; echo "== $*"; }

if [[ -n ${KFL14_BIN:-} ]]; then
    bin=$KFL14_BIN
else
    step "Checking the compiler, CMake and the libraries the build needs"
    kfl14_deps || exit 1
    step "Configuring the build (CMake preset default, folder build/)"
    kfl14_configure default || exit 1
    step "Building kfl14 and kfl14-sim (a minute or so the first time)"
    kfl14_build default kfl14 kfl14-sim || exit 1
    bin=$PWD/build/bin
fi
rm -rf quickstart && mkdir quickstart && cd quickstart

step "Making a simulated bench in quickstart/bench: the Tolvar card on port 0x378, a cartridge with the 16-Mbit flash chip"
"$bin/kfl14-sim" new bench --flash mx16
step "Generating a 1 MB test ROM, quickstart/game.gb (MBC5, 32 KB of SRAM, title DEMO)"
"$bin/kfl14-sim" mkrom game.gb --size 1M --type mbc5 --title DEMO --ram 32K
export KFL14_SIM=$PWD/bench
run() { echo "\$ KFL14_SIM=quickstart/bench kfl14 $*"; "$bin/kfl14" "$@"; }

step "Writing game.gb into the flash cartridge, then verifying it"
run -l game.gb
step "Verifying the cartridge against game.gb once more"
run -v game.gb
step "Backing up the cartridge into quickstart/backup.gb"
run -b backup.gb
step "Comparing the backup with the image"
cmp game.gb backup.gb && echo "backup.gb is identical to game.gb"
echo
echo "The bench stays in quickstart/bench; try other commands with"
echo "  export KFL14_SIM=\$PWD/quickstart/bench; build/bin/kfl14 -i"
