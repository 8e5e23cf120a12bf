#!/usr/bin/env bash
# The bash completions of kfl14, kfl14-sim and kfl14-photos, loaded as bash-completion loads
# them and called as bash calls them on a TAB.
# Usage: completion_test.sh COMPLETION_DIR BIN_DIR
completion_dir=$(cd "$1" && pwd) || exit 1
PATH=$(cd "$2" && pwd):$PATH || exit 1
export PATH
# A full disk (or an unusable TMPDIR) must stop the test, never make it
# work at the file system's root. A runaway program writes at most 1 GiB.
work=$(mktemp -d) && [ -d "$work" ] || { echo "mktemp -d failed: no scratch folder"; exit 1; }
ulimit -f 1048576 2>/dev/null
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

if [[ -r /usr/share/bash-completion/bash_completion ]]; then
    . /usr/share/bash-completion/bash_completion
fi
. "$completion_dir/kfl14" || exit 1
. "$completion_dir/kfl14-sim" || exit 1
. "$completion_dir/kfl14-photos" || exit 1

kfl14-sim new bench --flash win4 >/dev/null || exit 1
kfl14-sim mkrom game.gb --size 32K || exit 1
mkdir dumps
: > dumps/old.sav

failures=0

# replies LINE: the words the completion offers when TAB is pressed at the end
# of LINE. The words are split as bash splits them: at blanks, and with "=" a
# word of its own.
replies()
{
    local line=$1 part
    local -a parts words=()
    read -ra parts <<< "$line"
    for part in "${parts[@]}"; do
        while [[ $part == *=* ]]; do
            [[ -n ${part%%=*} ]] && words+=("${part%%=*}")
            words+=("=")
            part=${part#*=}
        done
        [[ -n $part ]] && words+=("$part")
    done
    [[ $line == *" " ]] && words+=("")
    local command=${parts[0]}
    [[ $command == *=* ]] && command=${parts[1]}
    local registered
    registered=$(complete -p "$command" 2>/dev/null) || registered=$(complete -p "${command##*/}" 2>/dev/null) ||
        { echo "(no completion for $command)"; return; }
    local function=${registered#*-F }
    function=${function%% *}
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMPREPLY=()
    "$function" "$command" "${words[-1]}" "${words[-2]}" 2>/dev/null
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

# expect LINE WORD...: the completion of LINE offers exactly the WORDs.
expect()
{
    local line=$1
    shift
    local got want
    got=$(replies "$line")
    want=$(printf '%s\n' "$@" | LC_ALL=C sort)
    [[ $# -eq 0 ]] && want=""
    if [[ $got != "$want" ]]; then
        echo "FAILED: '$line<TAB>'"
        echo "  expected: $(echo $want)"
        echo "  got:      $(echo $got)"
        failures=$((failures + 1))
    fi
}

# kfl14: the options, the bank forms, and a file only where a command takes one.
expect "kfl14 -" -l -v -b -ba -c -e -i -bsa -bsc -lsa -lsc -tsf -ts -ta
expect "kfl14 -b" -b -ba -bsa -bsc
expect "kfl14 -bs1" -bs1 -bs10 -bs11 -bs12 -bs13 -bs14 -bs15
expect "kfl14 -ls" -lsa -lsc -ls0 -ls1 -ls2 -ls3 -ls4 -ls5 -ls6 -ls7 -ls8 -ls9 -ls10 -ls11 -ls12 -ls13 -ls14 -ls15
expect "kfl14 -c g" game.gb
expect "kfl14 -bsa d" dumps
expect "kfl14 -ls3 dumps/" dumps/old.sav
for option in -e -i -ts -tsf; do
    expect "kfl14 $option g"
done
expect "kfl14 -e " -l -v -b -ba -c -e -i -bsa -bsc -lsa -lsc -tsf -ts -ta
expect "kfl14 -e -l " -l -v -b -ba -c -e -i -bsa -bsc -lsa -lsc -tsf -ts -ta
expect "kfl14 -e -v g" game.gb
expect "kfl14 game.gb -v " -l -v -b -ba -c -e -i -bsa -bsc -lsa -lsc -tsf -ts -ta
expect "KFL14_SIM=bench kfl14 -b g" game.gb
expect "./kfl14 -t" -tsf -ts -ta
expect "kfl14 --" --dat --report --backup-save --restore-save --mbc2-save --clock --report-format --reread --changed-only --name-from-dat --diagnose --diagnose-sram --verbose --progress --no-progress --list-ports --help --version
expect "kfl14 -b back.gb --report-format " json text
expect "kfl14 -b back.gb --reread 1" 1 10 11 12 13 14 15 16
expect "kfl14 --diagnose " -l -v -b -ba -c -e -i -bsa -bsc -lsa -lsc -tsf -ts -ta
expect "kfl14 --restore-save game.sav --clock " advance stored keep
expect "kfl14 --backup-save game.sav --mbc2-save " 256 512
expect "kfl14 --v" --verbose --version
expect "kfl14 -b x.gb --d" --dat --diagnose --diagnose-sram
expect "kfl14 -b x.gb --dat g" game.gb
expect "kfl14 -b x.gb --report=d" dumps
expect "kfl14 --dat game.gb -c g" game.gb
expect "kfl14 --dat=game.gb -v g" game.gb
expect "kfl14 -c game.gb --dat game.gb " -l -v -b -ba -c -e -i -bsa -bsc -lsa -lsc -tsf -ts -ta

# kfl14-sim: subcommands, options, chip and mapper names, bench keys.
got=$(replies "kfl14-sim ")
for sub in new show set swap reset dat mkrom; do
    grep -qx "$sub" <<< "$got" || { echo "FAILED: 'kfl14-sim <TAB>' lacks $sub: $(echo $got)"; failures=$((failures + 1)); }
done
expect "kfl14-sim ne" new
expect "kfl14-sim new --fl" --flash --flaky-rom-byte --flaky-rom-flips
expect "kfl14-sim new --no-" --no-cartridge --no-epp --no-spp
expect "kfl14-sim new --flash " win4 mx16 none
expect "kfl14-sim new --flash=m" mx16
expect "kfl14-sim new bench2 --mapper mb" mbc1 mbc3 mbc5 mbc2 mbc7
expect "kfl14-sim new --no-epp b" bench
expect "kfl14-sim new b --rom g" game.gb
expect "kfl14-sim new b --set faults.busy" faults.busy_forever=
expect "kfl14-sim new b --set faults.busy_forever=t" true
expect "kfl14-sim new b --set faults.busy_forever=" true false
expect "kfl14-sim new --mapper=" flash none mbc1 mbc3 mbc5 camera mbc2 mbc7
expect "kfl14-sim show b" bench
expect "kfl14-sim set bench faults.mx_" faults.mx_erase_fail faults.mx_program_fail
expect "kfl14-sim set bench port1." port1.base port1.chip port1.dma port1.ecp_base port1.epp port1.epp_version port1.epp_wide \
    port1.holder port1.irq port1.lp_busy_seconds port1.pnp port1.spp port1.timeout_clear port1.timeout_sticky
expect "kfl14-sim set bench port1.chip " spp epp ecp-epp ps2 ecp
expect "kfl14-sim set bench port1.holder " none lp lp-idle lp-busy
expect "kfl14-sim new --port-chip " spp epp ecp-epp ps2 ecp
expect "kfl14-sim new --port-holder " none lp-idle lp-busy: lp
expect "kfl14-sim new --port-holder lp-" lp-idle lp-busy:
expect "kfl14-sim new --kernel-epp-ops " ecpepp plain
expect "kfl14-sim new --port-pnp " yes no
expect "kfl14-sim new b --set port1.timeout_clear=w" write1 write0
expect "kfl14-sim set bench faults.sram_bank_stuck " true false
expect "kfl14-sim set bench flash " win4 mx16 none
expect "kfl14-sim mkrom g" game.gb
expect "kfl14-sim --v" --version
expect "kfl14-sim set bench faults.busy_forever=" true false
expect "kfl14-sim set bench card_port=1 faults.mx_" faults.mx_erase_fail= faults.mx_program_fail=
expect "kfl14-sim set bench card_port=1 faults.sram_bank_stuck=t" true
expect "kfl14-sim swap b" bench
expect "kfl14-sim swap bench --flash " win4 mx16 none
expect "kfl14-sim swap bench --rom g" game.gb
expect "kfl14-sim reset b" bench
expect "kfl14-sim dat b" bench
expect "kfl14-sim mkrom x.gb --type mb" mbc1 mbc3 mbc5 mbc2 mbc7
expect "kfl14-sim mkrom x.gb --ram 1" 128K
expect "kfl14-sim mkrom x.gb --size 2" 256K 2M
got=$(replies "kfl14-sim mkrom x.gb --")
for option in --size --type --title --ram --seed --force; do
    grep -qx -- "$option" <<< "$got" || { echo "FAILED: 'kfl14-sim mkrom x.gb --<TAB>' lacks $option: $(echo $got)"; failures=$((failures + 1)); }
done
expect "kfl14-sim new b --pho" --photos
expect "kfl14-sim new b --photos 3 --del" --deleted

# kfl14-photos: the options, palettes and scales; the save a file, DIR a folder.
expect "kfl14-photos --" --palette --scale --all --thumbnails --frames --force --verbose --help --version
expect "kfl14-photos --palette " grey dmg
expect "kfl14-photos --scale " 1 2 3 4 5 6 7 8
expect "kfl14-photos g" game.gb
expect "kfl14-photos dumps/" dumps/old.sav
expect "kfl14-photos game.gb d" dumps
expect "kfl14-photos --scale 2 game.gb d" dumps
expect "kfl14-photos --frames g" game.gb
expect "kfl14-photos game.gb dumps "

# Hidden files and folders, as ls shows them: only when the name typed begins
# with ".".
mkdir -p hid/.cache hid/photos
: > hid/.old.gb
: > hid/new.gb
expect "kfl14 -c hid/" hid/new.gb hid/photos
expect "kfl14 -c hid/.o" hid/.old.gb
expect "kfl14 -b x.gb --dat hid/" hid/new.gb hid/photos
expect "kfl14-sim new b --rom hid/" hid/new.gb hid/photos
expect "kfl14-sim show hid/" hid/photos
expect "kfl14-sim show hid/.c" hid/.cache
expect "kfl14-photos hid/" hid/new.gb hid/photos
expect "kfl14-photos game.gb hid/" hid/photos
expect "kfl14-photos --frames hid/" hid/new.gb hid/photos

if ((failures)); then
    echo "$failures completion cases failed"
    exit 1
fi
echo "all completion cases passed"
