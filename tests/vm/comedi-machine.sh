# shellcheck shell=bash
# The parts of a machine with the real comedi stack, shared by tests/vm/run-comedi-vm and
# scripts/screenshot-real-card: Debian's kernel package, its modules and a busybox initramfs
# made of them, for qemu to boot with software emulation.
#
# Sourced, not run. The sourcing script defines say and die, and sets debs (where the kernel
# package is kept), kernel_dir (where it is unpacked) and root (the initramfs's tree).

# The comedi core, the 8255 helpers and the legacy 8255 driver, under lib/modules/VERSION/kernel.
readonly ComediModules=(drivers/comedi/comedi.ko drivers/comedi/drivers/comedi_8255.ko
                        drivers/comedi/drivers/8255.ko)

# Why qemu-system-x86_64 cannot run here; fails (prints nothing) when it can.
qemu_unusable_reason() {
  local accelerators
  if ! command -v qemu-system-x86_64 >/dev/null; then
    echo "qemu-system-x86_64 is not installed (scripts/install-deps installs it)"
    return 0
  fi
  if ! accelerators=$(qemu-system-x86_64 -accel help 2>&1) || ! grep -qx tcg <<<"$accelerators"; then
    echo "qemu-system-x86_64 cannot run here, or has no software emulation: $accelerators"
    return 0
  fi
  return 1
}

# The kernel package that linux-image-amd64 depends on, downloaded once into $debs.
kernel_package() {
  mkdir -p "$debs"
  local name
  name=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ { print $2; exit }')
  local cached
  if [[ -n $name ]]; then
    cached=$(ls "$debs/${name}"_*.deb 2>/dev/null | head -n 1 || true)
    if [[ -z $cached ]]; then
      say "downloading $name" >&2
      (cd "$debs" && apt-get download -q -o APT::Sandbox::User=root "$name" >&2) ||
        die "apt-get download $name failed"
      cached=$(ls "$debs/${name}"_*.deb | head -n 1)
      find "$debs" -name 'linux-image-*.deb' ! -name "${name}_*" -delete
    fi
  else
    cached=$(ls "$debs"/linux-image-*.deb 2>/dev/null | head -n 1 || true)
    [[ -n $cached ]] || die "apt-cache does not know linux-image-amd64: run apt-get update"
  fi
  echo "$cached"
}

# Unpacks the kernel image and the given modules (paths under lib/modules/VERSION/kernel) of
# the package DEB into $kernel_dir, once per package and list of modules.
# usage: unpack_kernel DEB MODULE...
unpack_kernel() {
  local deb=$1
  shift
  # The package and the modules taken from it: another list of modules unpacks it again.
  local stamp
  stamp="$kernel_dir/.unpacked-$(basename "$deb")-$(printf '%s\n' "$@" | md5sum | cut -c1-12)"
  [[ -e $stamp ]] && return
  rm -rf "$kernel_dir"
  mkdir -p "$kernel_dir"
  local members=('./boot/vmlinuz-*' './lib/modules/*/modules.builtin*' './lib/modules/*/modules.order')
  local module
  for module in "$@"; do
    members+=("./lib/modules/*/kernel/$module")
  done
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$kernel_dir" --wildcards "${members[@]}"
  touch "$stamp"
}

# The kernel image unpacked in $kernel_dir.
kernel_image() {
  ls "$kernel_dir"/boot/vmlinuz-* | head -n 1
}

# Starts the initramfs's tree in $root: busybox, /init from the file INIT and the given modules
# of kernel VERSION, found by modprobe.
# usage: start_initramfs INIT VERSION MODULE...
start_initramfs() {
  local init=$1 version=$2
  shift 2
  rm -rf "$root"
  mkdir -p "$root/bin" "$root/usr/sbin" "$root/lib/modules/$version"
  install -m 755 "$(command -v busybox)" "$root/bin/busybox"
  install -m 755 "$init" "$root/init"

  local modules="$kernel_dir/lib/modules/$version"
  cp "$modules"/modules.builtin* "$modules/modules.order" "$root/lib/modules/$version/"
  local module
  for module in "$@"; do
    install -D -m 644 "$modules/kernel/$module" "$root/lib/modules/$version/kernel/$module"
  done
  depmod -b "$root" "$version"
}

# Copies a program and the shared libraries it loads into the initramfs, at the same paths.
copy_with_libraries() {
  local program=$1 target=$2
  install -D -m 755 "$program" "$root$target"
  local library
  for library in $(ldd "$program" | grep -o '/[^ ]*'); do
    [[ -e $root$library ]] || install -D -m 755 "$(readlink -f "$library")" "$root$library"
  done
}

# Packs the initramfs's tree into the file OUTPUT.
pack_initramfs() {
  (cd "$root" && find . | cpio --quiet -o -H newc | gzip -1) >"$1"
}
