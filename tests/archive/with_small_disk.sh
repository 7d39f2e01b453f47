#!/bin/sh
# with_small_disk.sh DIR SIZE PROGRAM [ARGS...]
# Mounts a tmpfs of SIZE (as mount's size= option takes it, e.g. 16m) on DIR,
# runs PROGRAM with TW_SMALL_DISK=DIR, unmounts DIR and exits with PROGRAM's
# status. Mounting needs root (CAP_SYS_ADMIN); without it the script says so
# and exits 77, which CTest reports as a skip (SKIP_RETURN_CODE).
set -u
dir=$1 size=$2
shift 2
if [ "$(id -u)" -ne 0 ]; then
  echo "with_small_disk.sh: SKIPPED: mounting a tmpfs needs root; the full-disk tests did not run" >&2
  exit 77
fi
mkdir -p "$dir"
# A mount left over from an interrupted run.
if mountpoint -q "$dir"; then umount "$dir" 2>/dev/null || umount -l "$dir"; fi
if ! mount -t tmpfs -o "size=$size,mode=0755" tmpfs "$dir"; then
  echo "with_small_disk.sh: SKIPPED: mount -t tmpfs failed here (no CAP_SYS_ADMIN?); the full-disk tests did not run" >&2
  exit 77
fi
# A process that ended a moment ago may still hold the mount busy.
release() { umount "$dir" 2>/dev/null || umount -l "$dir"; }
trap 'release; exit 143' TERM
trap 'release; exit 130' INT
TW_SMALL_DISK=$dir "$@"
status=$?
release
exit $status
