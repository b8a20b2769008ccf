#!/bin/sh
# Makes the names of the shared System folder that every user's programs share, so that they
# belong to the installer from the start: in a folder that every user may add to and nobody
# but an entry's owner may remove from, the first to make a name would own it for good.
#   FxSharedNames.sh FOLDER NAME:MODE...
# A name that already stands as a regular file of the installer keeps its content (the render
# settings survive a new install) and gets its mode; anything else at a name (another user's
# file, a link, a pipe, a device, a folder) is removed and the name made anew.
set -eu
folder=$1
shift
for entry in "$@"; do
    name=${entry%%:*}
    mode=${entry##*:}
    path=$folder/$name
    if [ -L "$path" ] || { [ -e "$path" ] && { [ ! -f "$path" ] || [ ! -O "$path" ]; }; }; then
        rm -rf -- "$path"
    fi
    if [ ! -e "$path" ] && [ ! -L "$path" ]; then
        # Made only when nothing stands there (noclobber opens with O_EXCL).
        (set -C; : > "$path")
    fi
    if [ -L "$path" ] || [ ! -f "$path" ] || [ ! -O "$path" ]; then
        echo "cannot make $path for every user" >&2
        exit 1
    fi
    chmod "$mode" "$path"
done
