#!/bin/sh
# Gives the Wine prefix PREFIX the drive LETTER (a lower-case letter and a colon) on a FAT32
# image that fusefat mounts at FOLDER/drive, as a GPS device shows up; or takes it away again.
#   fat_drive.sh mount FOLDER PREFIX LETTER
#   fat_drive.sh unmount FOLDER PREFIX LETTER
# Where FUSE, fusefat or mkfs.vfat is missing there is no such drive, and the tests that want
# one skip: this never fails for want of them.
set -u
action=$1 folder=$2 prefix=$3 letter=$4
link=$prefix/dosdevices/$letter

unmount() {
  rm -f "$link"
  if mountpoint -q "$folder/drive" 2>/dev/null; then
    fusermount -u "$folder/drive" 2>/dev/null || fusermount -u -z "$folder/drive"
  fi
  rm -rf "$folder"
}

case $action in
  unmount) unmount; exit 0 ;;
  mount) ;;
  *) echo "usage: $0 mount|unmount FOLDER PREFIX LETTER" >&2; exit 2 ;;
esac

unmount
mkdir -p "$folder/drive"
if ! { [ -r /dev/fuse ] && command -v fusefat >/dev/null && command -v mkfs.vfat >/dev/null; }; then
  echo "no FAT drive: FUSE, fusefat or mkfs.vfat is missing"
  exit 0
fi
truncate -s 48M "$folder/drive.img"
# rw+ asks fusefat for writing; without it the drive is mounted read-only.
if ! { mkfs.vfat -F 32 "$folder/drive.img" >/dev/null && fusefat -o rw+ "$folder/drive.img" "$folder/drive"; }; then
  echo "no FAT drive: the image did not mount"
  exit 0
fi
ln -s "$folder/drive" "$link"
echo "drive $letter is FAT32 at $folder/drive"
