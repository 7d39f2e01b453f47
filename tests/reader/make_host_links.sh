#!/bin/sh
# make_host_links.sh DIR
# Makes, afresh, the tree of host symbolic links that the Windows build's
# workspace test removes under Wine, which cannot make links itself (Wine 8
# reports CreateSymbolicLink as done and makes nothing). Wine lists a host
# link to a folder as a folder with the reparse-point attribute.
set -e
dir=$1
rm -rf "$dir"
mkdir -p "$dir/outside/inner" "$dir/work/plain"
printf precious > "$dir/outside/precious.txt"
printf deep > "$dir/outside/inner/deep.txt"
printf x > "$dir/work/plain/x.txt"
ln -s ../outside "$dir/work/folder-link"
ln -s ../outside "$dir/work/.cache"
ln -s ../outside/precious.txt "$dir/work/file-link"
ln -s ../outside/precious.txt "$dir/work/.dot-file"
