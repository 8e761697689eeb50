#!/usr/bin/env bash
# Makes the pixel-exact end-to-end cases' stills and the videos that show them:
# pictures with detail that any blur or shift destroys, written as the upright
# reference (24-bit BMP, what the checker compares the screen with) and as video
# files whose every frame is that picture. Debian's ffmpeg makes them.
#
#   make_stills.sh OUTDIR
#
# A file already in OUTDIR is kept, so running it again costs nothing.
#
# The stills (each NAME.bmp, NAME-rgb32.avi and, where listed, NAME-h264.mp4):
#   checkerboard-640x480  one-pixel black-and-white checkerboard; rgb32, h264
#   testcard-640x480      ffmpeg's test source with text at 22 and 11 pixels; rgb32, h264
#   testcard-640x360      the same at 16:9, for the letterboxed case; rgb32
#   testcard-321x241      the same at an odd size, for the captured frame; rgb32
# rgb32: uncompressed 32-bit RGB in AVI, the exact pixels. h264: lossless H.264
# (x264 at quantiser 0, 4:2:0, BT.601 limited range) in MP4, which the decoders hand
# over as YV12: the chroma is halved, so those cases compare with the renderer's own
# presenter's picture of the same file, or with ffmpeg's own decode of it
# (NAME-h264.mp4.rgb.bmp), instead of the still; NAME-h264.mp4.yuv is its raw
# decode. 15 frames at 15 a second.
set -euo pipefail

if [ "$#" -ne 1 ]; then
  echo "usage: make_stills.sh OUTDIR" >&2
  exit 2
fi
out="$1"
mkdir -p "$out"
source "$(dirname "${BASH_SOURCE[0]}")/decodes.sh"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

# produce FILE FFMPEG-ARGUMENTS...: into a temporary file first, so that an interrupted
# run leaves no half-made file behind.
produce() {
  local file="$1"
  shift
  [ -s "$out/$file" ] && return 0
  local part="$out/.$file.part.${file##*.}"
  ffmpeg -nostdin -hide_banner -loglevel error -y "$@" "$part"
  mv -f "$part" "$out/$file"
}

# still NAME WIDTH HEIGHT FILTER: the picture, then its videos.
still() {
  local name="$1" width="$2" height="$3" filter="$4"
  produce "$name.bmp" -f lavfi -i "$filter,format=bgr24" -frames:v 1
  produce "$name-rgb32.avi" -loop 1 -framerate 15 -i "$out/$name.bmp" -frames:v 15 -c:v rawvideo -pix_fmt bgra
}
h264() {
  local name="$1"
  produce "$name-h264.mp4" -loop 1 -framerate 15 -i "$out/$name.bmp" -frames:v 15 -c:v libx264 -qp 0 -preset veryfast \
    -vf scale=out_color_matrix=bt601:out_range=tv:flags=accurate_rnd -colorspace smpte170m -color_primaries smpte170m \
    -color_trc smpte170m -color_range tv -pix_fmt yuv420p
  [ -s "$out/$name-h264.mp4.yuv" ] || decoded "$name-h264.mp4"
  [ -s "$out/$name-h264.mp4.rgb.bmp" ] || decoded_rgb "$name-h264.mp4" bt601 tv
}

checkerboard() { printf "nullsrc=s=%dx%d:r=1:d=1,format=gray,geq=lum='255*mod(X+Y\\,2)'" "$1" "$2"; }
testcard() {
  printf "testsrc=s=%dx%d:r=1:d=1" "$1" "$2"
  printf ",drawtext=fontfile=%s:text='vexturn pixel test %dx%d':fontsize=22:fontcolor=black" "$font" "$1" "$2"
  printf ":box=1:boxcolor=white:boxborderw=4:x=24:y=24"
  printf ",drawtext=fontfile=%s:text='The quick brown fox jumps over the lazy dog 0123456789'" "$font"
  printf ":fontsize=11:fontcolor=white:x=24:y=h-40"
}

still checkerboard-640x480 640 480 "$(checkerboard 640 480)"
h264 checkerboard-640x480
still testcard-640x480 640 480 "$(testcard 640 480)"
h264 testcard-640x480
still testcard-640x360 640 360 "$(testcard 640 360)"
still testcard-321x241 321 241 "$(testcard 321 241)"
