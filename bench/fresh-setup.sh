#!/usr/bin/env bash
# The README's first command on a fresh Debian 12 machine, timed: a bare Debian 12 system
# (debootstrap's minimal variant, with no compiler and no compiler cache), a clone of this
# checkout in it, and `./scripts/run --version` there, which installs what is missing, builds
# the program and runs it. Prints the packages' time, the build's time and the total:
#   row=fresh-setup total_s=... packages_s=... build_s=... packages=N limit_s=300
#
#   sudo bench/fresh-setup.sh
#
# The bare system is made once and kept in ${XDG_CACHE_HOME:-~/.cache}/tavorin/bare-bookworm
# (it stands for the machine as installed, so making it is not timed); each run works on a
# copy of it, which is deleted afterwards. Packages come from the archive this machine's apt
# uses, as on a fresh machine. Needs root (debootstrap, chroot and mounts).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
    echo "bench/fresh-setup.sh: needs root (debootstrap, chroot and mounts); run it with sudo" >&2
    exit 1
fi
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tavorin
bare=$cache/bare-bookworm
archive=$(grep -hs -m1 -E '^URIs:.*/debian/?$' /etc/apt/sources.list.d/*.sources |
    awk '{print $2}' || true)
archive=${archive:-http://deb.debian.org/debian}
if [ ! -f "$bare/etc/debian_version" ]; then
    command -v debootstrap >/dev/null ||
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap >&2
    rm -rf "$bare.partial"
    debootstrap --variant=minbase bookworm "$bare.partial" "$archive" >&2
    printf '#!/bin/sh\nexit 101\n' >"$bare.partial/usr/sbin/policy-rc.d"
    chmod 755 "$bare.partial/usr/sbin/policy-rc.d"
    mv "$bare.partial" "$bare"
fi

work=$(mktemp -d "$cache/fresh-setup.XXXXXX")
system=$work/root
mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
cp -a "$bare" "$system"
cp -L /etc/resolv.conf "$system/etc/resolv.conf"
git clone -q "$root" "$system/work/tavorin"
mount -t proc proc "$system/proc" && mounted+=("$system/proc")
for dir in /dev /dev/pts /sys; do
    mount --bind "$dir" "$system$dir" && mounted+=("$system$dir")
done

inside() {
    chroot "$system" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        bash -c "cd /work/tavorin && $1"
}
before=$(inside "dpkg-query -W -f='\${Status}\n' | grep -c 'install ok installed'")
started=$SECONDS
inside "./scripts/install-deps" >"$work/packages.log" 2>&1 ||
    { tail -20 "$work/packages.log" >&2; exit 1; }
packages_s=$((SECONDS - started))
after=$(inside "dpkg-query -W -f='\${Status}\n' | grep -c 'install ok installed'")
started=$SECONDS
version=$(inside "./scripts/run --version" 2>"$work/build.log") ||
    { tail -20 "$work/build.log" >&2; exit 1; }
build_s=$((SECONDS - started))
echo "$version"
echo "fresh set-up on $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) at the end:" \
    "packages $packages_s s ($((after - before)) installed), build and run $build_s s"
echo "row=fresh-setup total_s=$((packages_s + build_s)) packages_s=$packages_s" \
    "build_s=$build_s packages=$((after - before)) limit_s=300"
