#!/bin/sh
# Runs a command as root in a throw-away copy of this machine's root file
# system, so that a test can install, run and remove a package without
# touching the machine:
#
#   scratch_root.sh [--see DIR | --keep DIR]... [--] COMMAND [ARG...]
#
# The command runs in a mount namespace of its own whose root is an overlay on
# the machine's root, with every change kept in memory and dropped when the
# command ends; /dev and /sys are the machine's, /proc and /tmp are new. It also
# runs in a network namespace of its own, with nothing but its own loopback,
# so that it reaches no network and no port of the machine's. A folder given
# with --see is the machine's own, read-only, wherever it is (under /tmp, or
# on a file system of its own, which the overlay would show empty): the
# checkout and the build the command comes from. A folder given with --keep is
# the machine's own and writable, so that what is written there outlives the
# command. The folders are bound in the order given, so a folder inside
# another comes after it. ORV_SCRATCH_CHANGES and ORV_SCRATCH_BEFORE tell the
# command where to see what it changed.
set -eu
PATH=$PATH:/usr/sbin:/sbin

usage() {
  echo "usage: scratch_root.sh [--see DIR | --keep DIR]... [--] COMMAND [ARG...]" >&2
  exit 2
}

# One line a folder, "ro DIR" or "rw DIR", so that a path may hold spaces.
binds=""
newline='
'
while [ $# -gt 0 ]; do
  case $1 in
    --see|--keep)
      [ $# -ge 2 ] || usage
      case $2 in
        /*) ;;
        *) echo "scratch_root.sh: $1 needs an absolute path, not '$2'" >&2; exit 2 ;;
      esac
      case $2 in
        *"$newline"*) echo "scratch_root.sh: a path with a line break cannot be bound" >&2; exit 2 ;;
      esac
      if [ ! -d "$2" ]; then
        echo "scratch_root.sh: $1 $2: no such folder" >&2
        exit 2
      fi
      if [ "$1" = --see ]; then mode=ro; else mode=rw; fi
      binds="$binds$mode $2$newline"
      shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || usage

if [ "${ORV_SCRATCH_TOP:-}" = "" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "scratch_root.sh: needs root (it mounts an overlay over the root file system)" >&2
    exit 1
  fi
  top=$(mktemp -d "${TMPDIR:-/tmp}/orv-scratch.XXXXXX")
  status=0
  ORV_SCRATCH_TOP=$top ORV_SCRATCH_BINDS=$binds unshare --mount --net --propagation private -- "$0" "$@" \
    || status=$?
  rmdir "$top" 2>/dev/null || true
  exit $status
fi

# Inside the new namespaces.
top=$ORV_SCRATCH_TOP
binds=$ORV_SCRATCH_BINDS
unset ORV_SCRATCH_TOP ORV_SCRATCH_BINDS
mount -t tmpfs -o mode=0700 orv-scratch "$top"
mkdir "$top/upper" "$top/work" "$top/root"
mount -t overlay orv-scratch -o "lowerdir=/,upperdir=$top/upper,workdir=$top/work" "$top/root"
mount --rbind /dev "$top/root/dev"
mount --rbind /sys "$top/root/sys"
mount -t proc proc "$top/root/proc"
mount -t tmpfs -o mode=1777 orv-scratch-tmp "$top/root/tmp"
# For the command to see what it changed: the machine's root as it is, and the
# overlay's record of the changes (new and changed files, and a character
# device 0/0 for each removed one), both read-only.
mkdir "$top/root/tmp/.scratch-before" "$top/root/tmp/.scratch-changes"
mount --bind -o ro / "$top/root/tmp/.scratch-before"
mount --bind -o ro "$top/upper" "$top/root/tmp/.scratch-changes"
export ORV_SCRATCH_BEFORE=/tmp/.scratch-before ORV_SCRATCH_CHANGES=/tmp/.scratch-changes
# The folders of --see and --keep, after the new /tmp, which would hide them.
printf '%s' "$binds" | while IFS= read -r line; do
  mode=${line%% *}
  dir=${line#* }
  mkdir -p "$top/root$dir"
  if [ "$mode" = ro ]; then
    mount --bind -o ro "$dir" "$top/root$dir"
  else
    mount --bind "$dir" "$top/root$dir"
  fi
done
ip link set lo up
# The overlay becomes the root: pivot onto it and drop the machine's root.
cd "$top/root"
pivot_root . .
umount -l .
cd /
exec "$@"
