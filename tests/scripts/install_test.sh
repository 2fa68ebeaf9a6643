#!/usr/bin/env bash
# Installs a build into a temporary prefix (cmake --install BUILD --prefix P)
# and checks it as a desktop would use it: exactly the expected files, a desktop
# entry that desktop-file-validate accepts and that GLib's lookup shows in the
# menu and offers for AVI and DV video, icons of the sizes their folders name,
# and the installed program, started from the prefix with its own home, quits
# on +qt and exports the scenes of the files it is given, as the desktop gives
# them, through the office helper installed beside it.
# Usage: install_test.sh BUILD-FOLDER HELPER-BUILT(ON|OFF)
set -uo pipefail
build="$1"
helper_built="$2"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
failures=0
fail() {
  echo "install: $*" >&2
  failures=$((failures + 1))
}

if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "install: cmake --install failed" >&2
  exit 1
fi

# Exactly these files, nothing else (no libraries, tests or headers).
sizes=(16 22 24 32 48 64 128 256)
# The applications folder's MIME-type index comes from the install itself.
expected=(bin/vidora share/applications/vidora.desktop share/applications/mimeinfo.cache
  share/icons/hicolor/scalable/apps/vidora.svg)
for s in "${sizes[@]}"; do expected+=("share/icons/hicolor/${s}x${s}/apps/vidora.png"); done
[ "$helper_built" = ON ] && expected+=(libexec/vidora/vidora-office)
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$prefix" && find . -type f -printf '%P\n' | sort) >&2 ||
  fail "the installed files differ from the expected ones (< expected, > installed)"
for program in bin/vidora libexec/vidora/vidora-office; do
  [ -f "$prefix/$program" ] && { [ -x "$prefix/$program" ] || fail "$program cannot be run"; }
done
for s in "${sizes[@]}"; do
  png="$prefix/share/icons/hicolor/${s}x${s}/apps/vidora.png"
  [ -f "$png" ] || continue
  file -b "$png" | grep -q "^PNG image data, $s x $s," || fail "$png is not a ${s}x${s} PNG: $(file -b "$png")"
done

# The desktop entry.
entry="$prefix/share/applications/vidora.desktop"
desktop-file-validate "$entry" >&2 || fail "desktop-file-validate refuses $entry"
key() { sed -n "s/^$1=//p" "$entry"; }
program_name="$("$prefix/bin/vidora" --version | cut -d' ' -f1)"
[ "$(key Name)" = "$program_name" ] || fail "Name=$(key Name), the program calls itself $program_name"
[ "$(key Exec)" = "vidora %F" ] || fail "Exec=$(key Exec): the program with the files' paths expected"
[ "$(key Icon)" = "vidora" ] || fail "Icon=$(key Icon)"
types=(video/x-msvideo video/avi video/vnd.avi video/x-dv)
for type in "${types[@]}"; do
  [[ ";$(key MimeType)" == *";$type;"* ]] || fail "MimeType lacks $type"
done

# Run as in a fresh session: a home of its own, whose settings store is
# chosen (else quitting asks where to keep the settings).
home="$work/home"
mkdir -p "$home/.config/Vesk Tobrek" "$home/videos"
mkdir -m 700 "$home/run"
printf '[General]\nExename=%s\n' "$prefix/bin/vidora" >"$home/.config/Vesk Tobrek/Vidora.conf"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" \
  QT_QPA_PLATFORM=offscreen VIDORA_AUDIO_OUTPUT=null
unset VIDORA_OFFICE_HELPER VIDORA_EXE

# What the desktop finds: the menu entry and "Open With" for each type.
lookup="$(XDG_DATA_DIRS="$prefix/share" PATH="$prefix/bin:$PATH" "$here/desktop_lookup.py" "${types[@]}")" ||
  fail "the desktop-entry lookup failed"
grep -qxF "$(printf 'menu\tvidora.desktop\t%s' "$entry")" <<<"$lookup" || fail "not in the menu: $lookup"
for type in "${types[@]}"; do
  grep -qxF "$(printf 'open\t%s\tvidora.desktop\t%s' "$type" "$entry")" <<<"$lookup" ||
    fail "not offered for $type: $lookup"
done

# The installed program starts and quits.
timeout 120 "$prefix/bin/vidora" +qt >"$work/run.log" 2>&1
status=$?
[ "$status" -eq 0 ] || { cat "$work/run.log" >&2; fail "vidora +qt ended with $status"; }

# Two files given as the desktop gives them (their paths, one a name with a
# space), both selected when opened (+so), their scenes made and exported to
# spreadsheets by the installed helper.
if [ "$helper_built" = ON ]; then
  clips=("$home/videos/clip.avi" "$home/videos/clip two.avi")
  ffmpeg -v error -f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=r=48000 -t 1 \
    -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 "${clips[0]}" || fail "ffmpeg made no clip"
  cp "${clips[0]}" "${clips[1]}"
  timeout 300 "$prefix/bin/vidora" +so "${clips[@]}" '+$' +ec +qt >"$work/export.log" 2>&1
  status=$?
  [ "$status" -eq 0 ] || { cat "$work/export.log" >&2; fail "the export run ended with $status"; }
  for clip in "${clips[@]}"; do
    ods="${clip%.avi}.ods"
    if [ "$(unzip -p "$ods" mimetype 2>/dev/null)" != application/vnd.oasis.opendocument.spreadsheet ]; then
      cat "$work/export.log" >&2
      fail "no spreadsheet exported from $clip"
    fi
  done
fi

[ "$failures" -eq 0 ] && echo "install: the installed tree is complete and runs"
exit $((failures > 0))
