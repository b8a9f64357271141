#!/usr/bin/env bash
# The layers as the tree shows them, checked:
#  - each folder includes from its own layer and those below it only, and
#    each window from its own stand-in (qt/ for Qt, win32/);
#  - above the OS layer, only its public headers (os/*.h), never one of
#    its implementations' own (os/linux/, os/windows/);
#  - Qt appears in the window's folders only, and system headers in the OS
#    layer's implementations and the front ends only;
#  - the programs of the lower layers link no Qt.
# Usage: check_layers.sh SOURCE_DIR [BINARY...]
set -euo pipefail
root="$1"
shift
cd "$root"
status=0

# What each folder may include of ours.
declare -A allowed=(
  [text]="text"
  [os]="os"
  [roomnames]="roomnames text os"
  [listcore]="listcore text os"
  [cli]="cli roomnames text os"
  [window_rules]="window_rules roomnames listcore text os"
  [qt]="qt window_rules listcore text os"
  [win32]="win32 window_rules listcore text os"
  [ui]="ui qt win32 window_rules roomnames listcore text os"
)
# Where Qt, and where the system's own headers, may be included. ui/ holds
# both windows: in ui/qt/ Qt's, over qt/, and in ui/win32/ Win32's, over win32/.
qt_folders="qt ui"
system_folders="os/linux os/windows qt ui win32"
system_headers='<(unistd|fcntl|poll|signal|dlfcn|pthread|malloc|windows|io)\.h>|<(sys|X11|xcb)/'

for folder in "${!allowed[@]}"; do
  while IFS= read -r file; do
    while IFS= read -r include; do
      layer="${include%%/*}"
      if [[ " ${allowed[$folder]} " != *" $layer "* ]]; then
        echo "$file includes \"$include\": $folder/ may include from ${allowed[$folder]} only" >&2
        status=1
      elif [[ "$folder" != os && "$include" == os/*/* ]]; then
        echo "$file includes \"$include\": above the OS layer only its public headers, os/*.h" >&2
        status=1
      fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file" | grep / || true)
    if [[ " $qt_folders " != *" $folder "* ]] && grep -qE '^#include <Q' "$file"; then
      echo "$file includes Qt: only ${qt_folders// /, } may" >&2
      status=1
    fi
    # Each window over its own stand-in only.
    if [[ "$file" == ui/win32/* ]] && grep -qE '^#include (<Q|"qt/)' "$file"; then
      echo "$file includes Qt or qt/: the Win32 window stands on win32/" >&2
      status=1
    fi
    if [[ "$file" == ui/qt/* ]] && grep -qE '^#include "win32/' "$file"; then
      echo "$file includes win32/: the Qt window stands on qt/" >&2
      status=1
    fi
    in_system_folder=false
    for allowed_folder in $system_folders; do
      [[ "$file" == "$allowed_folder"/* ]] && in_system_folder=true
    done
    if ! "$in_system_folder" && grep -qE "^#include ($system_headers)" "$file"; then
      echo "$file includes a system header: only ${system_folders// /, } may" >&2
      status=1
    fi
  done < <(git ls-files -co --exclude-standard -- "$folder/*.h" "$folder/*.cpp")
done

for binary in "$@"; do
  if ldd "$binary" | grep -q 'libQt'; then
    echo "$binary links Qt" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "layers: as the tree shows them"
exit "$status"
