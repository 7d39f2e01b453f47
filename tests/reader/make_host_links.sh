#!/bin/sh
# make_host_links.sh DIR
# Makes, afresh, the tree of host symbolic links that the Windows build's
# workspace test removes under Wine, which cannot make links itself (Wine 8
# reports CreateSymbolicLink as done and makes nothing). Wine lists a host
# link to a folder as a folder with the reparse-point attribute, as Windows
# lists a folder link. It lists a host link to a file as a plain file (no
# reparse point), and deleting it deletes the file it leads to, so there
# are no file links here. Wine's RemoveDirectoryA on a link to an empty
# folder removes that folder and leaves the link, so .cache, which must be
# skipped, leads to an empty folder: were it not skipped, the folder would
# be gone.
set -e
dir=$1
rm -rf "$dir"
mkdir -p "$dir/outside/inner" "$dir/outside/empty" "$dir/work/plain"
printf precious > "$dir/outside/precious.txt"
printf deep > "$dir/outside/inner/deep.txt"
printf x > "$dir/work/plain/x.txt"
ln -s ../outside "$dir/work/folder-link"
ln -s ../outside/empty "$dir/work/.cache"
