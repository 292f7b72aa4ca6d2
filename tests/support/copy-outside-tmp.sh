#!/usr/bin/env bash
# Copies FILE into FOLDER (a fixed name in /tmp) for tools that cannot take the path FILE has.
# The folder is this user's own: made here where it is missing, and where another's file, folder
# or link already stands at its name the copy fails rather than write through it.
#   copy-outside-tmp.sh FILE FOLDER
set -euo pipefail
file=$1 folder=$2
if [ -L "$folder" ] || [ ! -d "$folder" ] || [ ! -O "$folder" ]; then
    mkdir -m 755 "$folder" || { echo "$folder is not this user's own folder" >&2; exit 1; }
fi
cp "$file" "$folder/.new.$$"
chmod 644 "$folder/.new.$$"
mv -f "$folder/.new.$$" "$folder/$(basename "$file")"
