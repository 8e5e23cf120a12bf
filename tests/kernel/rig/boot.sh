#!/bin/sh
# Boots Debian's kernel in QEMU (TCG) on a busybox initramfs that loads
# parport, parport_pc and ppdev and runs a script, with QEMU's printer port
# at 0x378 (irq 7) answered by a bench's card through the pass-through
# library. The guest's console goes to standard output; the guest powers
# off when the script ends.
#
# Usage: boot.sh KERNEL_DIR PRELOAD BENCH CYCLES WORK SCRIPT PROGRAM... [-- FILE...]
#   KERNEL_DIR  vmlinuz, parport.ko, parport_pc.ko, ppdev.ko
#   PRELOAD     the pass-through library
#   BENCH       the bench whose card answers
#   CYCLES      where the port cycles are written ("" for none)
#   WORK        a folder for the initramfs
#   SCRIPT      the guest's script, run by busybox sh in /files
#   PROGRAM     programs put into the guest's /bin, with the libraries
#               that ldd names
#   FILE        files put into the guest's /files
set -eu
kernel=$1 preload=$2 bench=$3 cycles=$4 work=$5 script=$6
shift 6
root=$work/root
rm -rf "$root"
mkdir -p "$root/bin" "$root/modules" "$root/files" "$root/proc" "$root/sys" "$root/dev" "$root/tmp"
cp /bin/busybox "$root/bin/busybox"
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    cp "$1" "$root/bin/"
    for lib in $(ldd "$1" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }'); do
        mkdir -p "$root$(dirname "$lib")"
        cp -L "$lib" "$root$lib"
    done
    shift
done
[ $# -gt 0 ] && shift
for file in "$@"; do cp "$file" "$root/files/"; done
cp "$kernel/parport.ko" "$kernel/parport_pc.ko" "$kernel/ppdev.ko" "$root/modules/"
cp "$script" "$root/test.sh"
cat >"$root/init" <<'EOF'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
insmod /modules/parport.ko
insmod /modules/parport_pc.ko
insmod /modules/ppdev.ko
dmesg | grep -E 'parport|ppdev' | sed 's/^\[[ 0-9.]*\] /guest kernel: /'
cd /files
sh /test.sh
echo "kfl14-rig: the script ended"
poweroff -f
EOF
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet >"$work/initramfs.cpio")
rm -rf "$root"

KFL14_RIG_PORT=$work/port KFL14_RIG_BENCH=$bench KFL14_RIG_CYCLES=$cycles LD_PRELOAD=$preload \
    exec qemu-system-x86_64 -nodefaults -display none -no-reboot -accel tcg -m 256 \
    -kernel "$kernel/vmlinuz" -initrd "$work/initramfs.cpio" \
    -append "console=ttyS0 quiet panic=-1 log_buf_len=16M" -serial stdio \
    -chardev "parallel,id=pp0,path=$work/port" -device isa-parallel,chardev=pp0
