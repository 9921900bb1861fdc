#!/usr/bin/env bash
# Paints Tavorine's pictures with ImageMagick: the icon in the sizes that the Linux desktop
# and the window system want (the shapes are those of tavorine.svg), the 16 x 16, 256-colour
# icon and its double, the Windows icon in five sizes, and the 378 x 128 banner of the splash
# and About windows, once as is and once twice as fine (banner@2x.jpg) for screens scaled by 2.
# The results are committed; run this again only after changing a drawing.
set -euo pipefail
cd "$(dirname "$0")"

tile='fill #2f6b3a stroke #1b4223 stroke-width 8 roundrectangle 8,8 248,248 40,40'
contours='fill none stroke #3f8a4c stroke-width 10
  path "M8,196 C70,166 150,226 248,186" path "M8,222 C80,196 160,246 248,212"'
marker='fill #ffffff stroke #1b4223 stroke-width 6
  path "M128,232 C100,184 58,148 58,100 A70,70 0 1 1 198,100 C198,148 156,184 128,232 Z"'
star='fill #f2b705 stroke #9a6b00 stroke-width 4 stroke-linejoin round
  polygon 128.0,54.0 139.2,84.6 171.7,85.8 146.1,105.9 155.0,137.2 128.0,119.0 101.0,137.2 109.9,105.9 84.3,85.8 116.8,84.6'

# Painted four times larger, then reduced, for smooth edges.
convert -size 1024x1024 xc:none -draw "scale 4,4 $tile $contours $marker $star" icon-large.png
for size in 256 128 96 48; do
  convert icon-large.png -filter Lanczos -resize ${size}x${size} -strip "PNG32:tavorine-$size.png"
done

# At 16 pixels the marker would be a smudge: the small icon is the tile with the star alone,
# drawn large, in at most 256 colours.
bigstar='fill #f2b705 stroke #7a5500 stroke-width 10 stroke-linejoin round
  polygon 128.0,32.0 152.7,98.0 223.1,101.1 167.9,145.0 186.8,212.9 128.0,174.0 69.2,212.9 88.1,145.0 32.9,101.1 103.3,98.0'
convert -size 256x256 xc:none -draw "$tile $bigstar" -filter Lanczos -resize 16x16 \
  -colors 256 -strip "PNG8:tavorine-16.png"
# The same small icon for a screen scaled by 2, where 16 pixels become 32.
convert -size 256x256 xc:none -draw "$tile $bigstar" -filter Lanczos -resize 32x32 -strip "PNG32:tavorine-32.png"

# The Windows icon in the sizes that Explorer, the taskbar and the installer ask for: the small
# icon at 16 pixels in 256 colours, as before, and at 24 and 32, which stand in for it on
# screens scaled by 1.5 and 2; the full drawing at 48 (large icons) and at 256 (extra large
# icons and the installer). Each size is drawn, never stretched from another.
convert -size 256x256 xc:none -draw "$tile $bigstar" -filter Lanczos -resize 24x24 -strip "PNG32:icon-24.png"
convert \( tavorine-16.png -colors 256 \) icon-24.png tavorine-32.png tavorine-48.png tavorine-256.png tavorine.ico
rm icon-24.png
rm icon-large.png

# The banner: dusk over wooded hills, contour lines, the product name and the marker at the
# right. The lower left stays dark and plain: the windows write "Version 1.01" there in white.
# Drawn at a scale of 1 or 2: every length is multiplied, the drawing stays the same.
banner() {
  local s=$1 out=$2 affine=''
  [[ $s == 1 ]] || affine="scale $s,$s "
  convert -size $((378 * s))x$((128 * s)) gradient:'#12351c-#2b6a52' \
    -fill none -stroke '#2f6b48' -strokewidth 2 \
    -draw "${affine}ellipse 300,150 150,70 180,360" -draw "${affine}ellipse 300,150 120,52 180,360" \
    -draw "${affine}ellipse 300,150 90,36 180,360" -draw "${affine}ellipse 40,170 160,66 270,360" \
    -stroke none -fill '#0d2614' \
    -draw "${affine}"'path "M0,128 L0,112 C60,100 120,118 190,106 C250,96 320,112 378,100 L378,128 Z"' \
    -font DejaVu-Sans-Bold -pointsize $((44 * s)) -fill '#0a1f10' -annotate +$((23 * s))+$((60 * s)) 'Tavorine' \
    -fill '#f4f1e6' -annotate +$((21 * s))+$((58 * s)) 'Tavorine' \
    -font DejaVu-Sans -pointsize $((13 * s)) -fill '#cfe3c8' \
    -annotate +$((23 * s))+$((80 * s)) 'Geocache ratings in your GPX files' \
    \( -size 1024x1024 xc:none -draw "scale 4,4 $marker $star" -filter Lanczos -resize $((84 * s))x$((84 * s)) \) \
    -geometry +$((278 * s))+$((14 * s)) -composite \
    -strip -interlace none -colorspace sRGB -type TrueColor -sampling-factor 2x2 -quality 92 \
    "JPEG:$out"
}
banner 1 banner.jpg
banner 2 banner@2x.jpg

# The picture at the left of the Windows installer's Welcome and Finish pages, 164 x 314 as
# the installer kit wants it: the banner's dusk and hills standing up, the marker large and the
# product name under it. A 24-bit BMP without alpha, the only kind the kit shows as drawn.
convert -size 164x314 gradient:'#12351c-#2b6a52' \
  -fill none -stroke '#2f6b48' -strokewidth 2 \
  -draw 'ellipse 120,330 150,70 180,360' -draw 'ellipse 120,330 120,52 180,360' \
  -draw 'ellipse 120,330 90,36 180,360' -draw 'ellipse 10,350 160,66 270,360' \
  -stroke none -fill '#0d2614' \
  -draw 'path "M0,314 L0,290 C40,278 80,296 120,284 C140,278 152,282 164,278 L164,314 Z"' \
  \( -size 1024x1024 xc:none -draw "scale 4,4 $marker $star" -filter Lanczos -resize 112x112 \) \
  -geometry +26+48 -composite \
  -font DejaVu-Sans-Bold -pointsize 26 -gravity north -fill '#0a1f10' -annotate +1+177 'Tavorine' \
  -fill '#f4f1e6' -annotate +0+176 'Tavorine' \
  -font DejaVu-Sans -pointsize 11 -fill '#cfe3c8' -annotate +0+212 'Geocache ratings' \
  -annotate +0+227 'in your GPX files' \
  -gravity none -strip -type TrueColor "BMP3:installer.bmp"
