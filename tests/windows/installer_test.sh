#!/usr/bin/env bash
# The two ways Tavorine reaches Windows users, tried under Wine as a user would:
#
#   installer_test.sh setup WINE SETUP.EXE VERSION TAVORINE.EXE TAVORINE-CLI.EXE
#     installs silently (/S) for the current user and checks the programs, the Start menu
#     shortcut, the entry in the list of installed programs and the "Open with" entries for
#     .gpx, .zip and .ggz, runs the installed tavorine-cli.exe, then uninstalls silently and
#     checks that nothing of the install is left, while the user's settings, the user's own
#     file types, a file of the user's own in the folder, other programs' entries in the list
#     of installed programs and a list that was there before stay.
#   installer_test.sh zip WINE ZIP VERSION TAVORINE.EXE TAVORINE-CLI.EXE
#     checks that the portable zip holds the two programs as built, and that the unpacked
#     tavorine-cli.exe runs on its own.
#
# TAVORINE.EXE and TAVORINE-CLI.EXE are the built programs, to compare with. Wine's prefix comes
# from the environment (WINEPREFIX), as CTest sets it; the install goes into that prefix.
set -euo pipefail

mode=$1 wine=$2 package=$3 version=$4 program=$5 cli=$6

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

same_file() {
  cmp -s "$1" "$2" || fail "$2 is not the built $(basename "$1")"
}

cli_version_is_right() {
  local output
  output=$("$wine" "$1" --version | tr -d '\r') || fail "$1 --version failed"
  [[ $output == "tavorine-cli $version" ]] || fail "$1 --version printed '$output'"
}

test_zip() {
  command -v unzip >/dev/null || exit 77
  local folder
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  folder=$(basename "$package" .zip)

  local expected listing
  expected=$(printf '%s\n' "$folder/" "$folder/README.txt" "$folder/tavorine-cli.exe" "$folder/tavorine.exe")
  listing=$(unzip -Z1 "$package" | LC_ALL=C sort)
  [[ $listing == "$expected" ]] || fail "the zip holds"$'\n'"$listing"$'\n'"instead of"$'\n'"$expected"

  unzip -q "$package" -d "$scratch"
  same_file "$program" "$scratch/$folder/tavorine.exe"
  same_file "$cli" "$scratch/$folder/tavorine-cli.exe"
  grep -q "^Tavorine $version for Windows" "$scratch/$folder/README.txt" || fail "README.txt names no version $version"
  cli_version_is_right "$scratch/$folder/tavorine-cli.exe"
}

# --- the installer -------------------------------------------------------------------------

uninstall_list='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall'
uninstall_key="$uninstall_list\\Tavorine"
other_program_key="$uninstall_list\\InstallerTestOtherProgram"
settings_key='HKCU\Software\Brackenfell\Tavorine'
# Beside the window's own settings (the key's "main"), so that it disturbs none of them.
marker_key="$settings_key\\installer_test"
classes='HKCU\Software\Classes'
application_key="$classes\\Applications\\tavorine.exe"

windows_variable() {
  "$wine" cmd /c echo "%$1%" | tr -d '\r'
}

unix_path() {
  "$wine" winepath -u "$1" | tr -d '\r'
}

key_exists() {
  "$wine" reg query "$1" >/dev/null 2>&1
}

# A value as reg shows it, its type and its data: `reg_value KEY NAME` prints "REG_SZ text".
reg_value() {
  "$wine" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    sed -n "s/^    $2    \(REG_[A-Z_]*\)    \(.*\)\$/\1 \2/p"
}

expect_value() {
  local actual
  actual=$(reg_value "$uninstall_key" "$1")
  [[ $actual == "$2" ]] || fail "$uninstall_key\\$1 is '$actual', not '$2'"
}

# Runs `uninstall.exe /S` and waits until CONDITION holds. The uninstaller copies itself to the
# temporary folder, starts the copy and ends at once, so that the copy can delete the original;
# what the copy removes shows some time after this start returns.
uninstall_and_wait_until() {
  "$wine" "$install_dir/uninstall.exe" /S || fail "the uninstaller failed with status $?"
  local deadline=$((SECONDS + 120))
  while ((SECONDS < deadline)); do
    "$@" && return 0
    sleep 0.2
  done
  fail "the uninstaller did not finish within two minutes"
}

install_is_gone() {
  [[ ! -e $install_dir && ! -e $shortcut ]] && ! key_exists "$uninstall_key"
}

uninstaller_is_gone() {
  [[ ! -e $install_dir/uninstall.exe ]] && ! key_exists "$uninstall_key"
}

remove_install() {
  rm -rf "$install_dir"
  rm -f "$shortcut"
  "$wine" reg delete "$uninstall_key" /f >/dev/null 2>&1 || true
}

install() {
  "$wine" "$package" /S || fail "the installer failed with status $?"
}

# A key and everything below it, as reg lists it; nothing for a key that is not there.
key_tree() {
  # (Wine's reg tells of a missing key on its standard output.)
  key_exists "$1" || return 0
  "$wine" reg query "$1" /s 2>/dev/null | tr -d '\r' || true
}

# The default value of a key, as `reg_value` prints a named one.
reg_default() {
  "$wine" reg query "$1" /ve 2>/dev/null | tr -d '\r' |
    sed -n 's/^    (Default)    \(REG_[A-Z_]*\)    \(.*\)$/\1 \2/p'
}

expect_default() {
  local actual
  actual=$(reg_default "$1")
  [[ $actual == "$2" ]] || fail "the default value of $1 is '$actual', not '$2'"
}

# The user's own .zip type as a user who chose a default program for it would have it: that
# program, and another one in its "Open with" list. The installer must add to this and the
# uninstaller take exactly that away again; .gpx the user has not set up at all.
user_zip_default='REG_SZ UsersOwn.ZipFile'
seed_user_types() {
  "$wine" reg add "$classes\\.zip" /ve /d "${user_zip_default#REG_SZ }" /f >/dev/null
  "$wine" reg add "$classes\\.zip\\OpenWithList\\other.exe" /f >/dev/null
}

check_open_with() {
  expect_default "$application_key\\shell\\open\\command" "REG_SZ \"$install_dir_windows\\tavorine.exe\" \"%1\""
  expect_default "$application_key\\DefaultIcon" "REG_SZ $install_dir_windows\\tavorine.exe,0"
  local extension
  for extension in .gpx .zip .ggz; do
    [[ $(reg_value "$application_key\\SupportedTypes" "$extension") == "REG_SZ " ]] ||
      fail "$application_key\\SupportedTypes does not name $extension"
    key_exists "$classes\\$extension\\OpenWithList\\tavorine.exe" ||
      fail "Tavorine is not in the Open with list of $extension"
  done
  # The default program stays the user's.
  expect_default "$classes\\.zip" "$user_zip_default"
  # (Wine's reg says so of a value that is not there.)
  expect_default "$classes\\.gpx" "REG_SZ (value not set)"
  expect_default "$classes\\.ggz" "REG_SZ (value not set)"
}

# The list of installed programs is there and holds nothing. (Wine's reg shows an empty key as
# nothing at all, and its `reg add` gives a key it creates an empty default value, which an
# earlier run of this test may have left.)
list_is_empty() {
  key_exists "$uninstall_list" &&
    [[ -z $(key_tree "$uninstall_list" | sed '/^$/d; /^HKEY_CURRENT_USER\\[^ ]*\\Uninstall$/d; /^    (Default)    REG_SZ    $/d') ]]
}

# The uninstall ends a moment after its entry goes, so a list that must stay is watched for a
# while after that, in case the uninstall takes it away late.
list_stays() {
  local _
  for _ in $(seq 10); do
    "$@" || return 1
    sleep 0.2
  done
}

list_is_gone_with_the_install() {
  install_is_gone && ! key_exists "$uninstall_list"
}

test_setup() {
  local_appdata=$(windows_variable LOCALAPPDATA)
  install_dir_windows="$local_appdata\\Programs\\Tavorine"
  install_dir=$(unix_path "$install_dir_windows")
  shortcut=$(unix_path "$(windows_variable APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs\\Tavorine.lnk")
  [[ -n $local_appdata && -n $install_dir && -n $shortcut ]] || fail "Wine told no user folders"

  settings_existed=0
  if key_exists "$settings_key"; then settings_existed=1; fi
  # What the build's prefix held of the user's file types before, to put back at the end.
  zip_existed=0 applications_existed=0
  if key_exists "$classes\\.zip"; then zip_existed=1; fi
  if key_exists "$classes\\Applications"; then applications_existed=1; fi
  key_exists "$classes\\.gpx" && fail "$classes\\.gpx is there before the test: a run before it went wrong"
  key_exists "$classes\\.ggz" && fail "$classes\\.ggz is there before the test: a run before it went wrong"
  key_exists "$application_key" && fail "$application_key is there before the test: a run before it went wrong"
  cleanup() {
    remove_install
    "$wine" reg delete "$application_key" /f >/dev/null 2>&1 || true
    "$wine" reg delete "$classes\\.gpx" /f >/dev/null 2>&1 || true
    "$wine" reg delete "$classes\\.ggz" /f >/dev/null 2>&1 || true
    "$wine" reg delete "$other_program_key" /f >/dev/null 2>&1 || true
    if [[ -z $list_before ]] && list_is_empty; then
      "$wine" reg delete "$uninstall_list" /f >/dev/null 2>&1 || true
    fi
    if ((!zip_existed)); then "$wine" reg delete "$classes\\.zip" /f >/dev/null 2>&1 || true; fi
    if ((!applications_existed)); then "$wine" reg delete "$classes\\Applications" /f >/dev/null 2>&1 || true; fi
    "$wine" reg delete "$marker_key" /f >/dev/null 2>&1 || true
    if ((!settings_existed)); then "$wine" reg delete "$settings_key" /f >/dev/null 2>&1 || true; fi
  }
  trap cleanup EXIT
  # What an earlier run that failed half-way may have left.
  remove_install
  # A list of installed programs that holds nothing is one that an earlier install left (as
  # Wine's own installs keep theirs under HKLM): the first round starts without one, as a fresh
  # profile does. One that holds other programs' entries stays as it is.
  list_before=$(key_tree "$uninstall_list")
  if [[ -n $list_before ]] && list_is_empty; then
    "$wine" reg delete "$uninstall_list" /f >/dev/null
    list_before=""
  fi
  "$wine" reg add "$marker_key" /v kept /d yes /f >/dev/null
  seed_user_types
  local zip_before applications_before
  zip_before=$(key_tree "$classes\\.zip")
  applications_before=$(key_tree "$classes\\Applications")

  install
  same_file "$program" "$install_dir/tavorine.exe"
  same_file "$cli" "$install_dir/tavorine-cli.exe"
  [[ -f $install_dir/uninstall.exe ]] || fail "no uninstall.exe in $install_dir"
  [[ -f $shortcut ]] || fail "no Start menu shortcut $shortcut"
  strings -a "$shortcut" | grep -qxF "$install_dir_windows\\tavorine.exe" ||
    fail "the shortcut does not lead to $install_dir_windows\\tavorine.exe"

  expect_value DisplayName "REG_SZ Tavorine"
  expect_value DisplayVersion "REG_SZ $version"
  expect_value Publisher "REG_SZ Brackenfell"
  expect_value DisplayIcon "REG_SZ $install_dir_windows\\tavorine.exe,0"
  expect_value InstallLocation "REG_SZ $install_dir_windows"
  expect_value UninstallString "REG_SZ \"$install_dir_windows\\uninstall.exe\""
  expect_value QuietUninstallString "REG_SZ \"$install_dir_windows\\uninstall.exe\" /S"
  expect_value NoModify "REG_DWORD 0x1"
  expect_value NoRepair "REG_DWORD 0x1"
  local size programs_size
  size=$(reg_value "$uninstall_key" EstimatedSize)
  [[ $size =~ ^REG_DWORD\ 0x([0-9a-f]+)$ ]] || fail "EstimatedSize is '$size'"
  programs_size=$((($(stat -c %s "$program") + $(stat -c %s "$cli")) / 1024))
  ((16#${BASH_REMATCH[1]} >= programs_size)) || fail "EstimatedSize $size KiB is less than the programs' $programs_size KiB"

  check_open_with

  cli_version_is_right "$install_dir/tavorine-cli.exe"

  if [[ -z $list_before ]]; then
    # The install made the list, and the uninstall takes it away again.
    uninstall_and_wait_until list_is_gone_with_the_install
  else
    uninstall_and_wait_until install_is_gone
    [[ $(key_tree "$uninstall_list") == "$list_before" ]] ||
      fail "the uninstaller left $uninstall_list as"$'\n'"$(key_tree "$uninstall_list")"$'\n'"not as it was:"$'\n'"$list_before"
  fi
  [[ $(reg_value "$marker_key" kept) == "REG_SZ yes" ]] || fail "the uninstaller touched the settings in $settings_key"
  ! key_exists "$application_key" || fail "the uninstaller left $application_key"
  ! key_exists "$classes\\.gpx" || fail "the uninstaller left $classes\\.gpx:"$'\n'"$(key_tree "$classes\\.gpx")"
  ! key_exists "$classes\\.ggz" || fail "the uninstaller left $classes\\.ggz:"$'\n'"$(key_tree "$classes\\.ggz")"
  [[ $(key_tree "$classes\\Applications") == "$applications_before" ]] ||
    fail "the uninstaller left $classes\\Applications as"$'\n'"$(key_tree "$classes\\Applications")"
  [[ $(key_tree "$classes\\.zip") == "$zip_before" ]] ||
    fail "the uninstaller left $classes\\.zip as"$'\n'"$(key_tree "$classes\\.zip")"$'\n'"not as it was:"$'\n'"$zip_before"

  # A file the user put into the folder is not the uninstaller's to delete, so the folder stays;
  # nor is the list of installed programs, once another program has added itself to it.
  install
  echo "my notes" >"$install_dir/notes.txt"
  "$wine" reg add "$other_program_key" /v DisplayName /d "Other Program" /f >/dev/null
  local other_before
  other_before=$(key_tree "$other_program_key")
  uninstall_and_wait_until uninstaller_is_gone
  list_stays key_exists "$other_program_key" || fail "the uninstaller removed another program's $other_program_key"
  [[ $(key_tree "$other_program_key") == "$other_before" ]] ||
    fail "the uninstaller changed another program's entry:"$'\n'"$(key_tree "$other_program_key")"
  [[ -d $install_dir ]] || fail "the uninstaller removed $install_dir with the user's notes.txt in it"
  local left
  left=$(ls -A "$install_dir")
  [[ $left == notes.txt ]] || fail "after uninstalling, $install_dir holds: $left"
  [[ ! -e $shortcut ]] || fail "the uninstaller left the shortcut"

  # A list that was there before the install, even an empty one, is not the uninstaller's.
  "$wine" reg delete "$other_program_key" /f >/dev/null
  rm -rf "$install_dir"
  if [[ -z $list_before ]]; then
    list_is_empty || fail "the list of installed programs holds"$'\n'"$(key_tree "$uninstall_list")"
    install
    uninstall_and_wait_until install_is_gone
    list_stays list_is_empty || fail "the uninstaller removed the list of installed programs that was there before it"
  fi
}

case $mode in
  setup) test_setup ;;
  zip) test_zip ;;
  *) fail "unknown mode $mode" ;;
esac
