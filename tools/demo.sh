#!/usr/bin/env bash
# The main job on a simulated bench: builds kfl14, makes a bench with a
# 16-Mbit flash cartridge, generates a test ROM and writes, verifies and
# backs it up. Everything lands in ./quickstart/.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
kfl14_deps
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target kfl14 kfl14-sim >/dev/null
bin=$PWD/build/bin
rm -rf quickstart && mkdir quickstart && cd quickstart
"$bin/kfl14-sim" new bench --flash mx16
"$bin/kfl14-sim" mkrom game.gb --size 1024K --type 0x1B --title DEMO --ram 3
export KFL14_SIM=$PWD/bench
run() { echo; echo "\$ kfl14 $*"; "$bin/kfl14" "$@"; }
run -l game.gb
run -v game.gb
run -b backup.gb
cmp game.gb backup.gb && echo && echo "backup.gb is identical to game.gb"
