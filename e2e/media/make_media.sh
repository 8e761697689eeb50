#!/usr/bin/env bash
# Makes the end-to-end tests' video files from the player's test pattern: four
# quadrants, red (255,0,0) top-left, green (0,255,0) top-right, blue (0,0,255)
# bottom-left and yellow (255,255,0) bottom-right, each exactly half the width and
# half the height, the same picture in every frame. Debian's ffmpeg encodes them.
#
#   make_media.sh OUTDIR [NAME...]
#
# Makes the files named (default: every file of the test set below) in OUTDIR;
# a file already there is kept, so running it again costs nothing. Every width is
# a multiple of 4 pixels, so that a 4:2:0 picture's chroma planes have an even
# width (Wine 8.0 fails on YV12 of odd chroma width; h264-854x480.mp4 shows it and
# is made only when named). 15 frames a second; sound only where the name says.
#
# The test set (name: codec, container, size, frames):
#   h264-640x360.mp4    H.264 (x264, 4:2:0), MP4,          640x360,   30 frames
#   h264-1920x1080.mp4  H.264 (x264, 4:2:0), MP4,          1920x1080, 30 frames
#   mpeg4-480x360.avi   MPEG-4 Visual (XVID), AVI,         480x360,   30 frames
#   mjpeg-320x240.avi   Motion JPEG (MJPG, 4:2:0), AVI,    320x240,   30 frames
#   vp8-400x300.webm    VP8, WebM,                         400x300,   30 frames
#   rgb24-320x240.avi   uncompressed 24-bit RGB, AVI,      320x240,   30 frames
#   rgb32-320x240.avi   uncompressed 32-bit RGB, AVI,      320x240,   30 frames
#   yuy2-320x240.avi    uncompressed YUY2 (4:2:2), AVI,    320x240,   30 frames
#   h264-sound-640x360.mp4  H.264 as above with 2 s of AAC sound (a 440 Hz tone), MP4, 640x360, 30 frames
#   sound-only.wav      no video: 1 s of 16-bit PCM sound (a 440 Hz tone)
#   undecodable.avi     not a video: 64 lines of text (4 KiB) under a video file's name
# Made only when named:
#   h264-WxH-Nf.mp4     H.264 (x264, 4:2:0), MP4, W x H (W a multiple of 4), N frames (a multiple of 15):
#                       the benchmarks' files
#   h264-bt709-WxH-Nf.mp4  the same converted with BT.709's matrix (limited range) and tagged so
#                       (matrix, primaries, transfer and range in the stream): the benchmarks' HD files
#   h264-854x480.mp4    H.264 (x264, 4:2:0), MP4,          854x480,   30 frames (chroma width 427)
set -euo pipefail

if [ "$#" -lt 1 ]; then
  echo "usage: make_media.sh OUTDIR [NAME...]" >&2
  exit 2
fi
out="$1"
shift
default_set=(h264-640x360.mp4 h264-1920x1080.mp4 mpeg4-480x360.avi mjpeg-320x240.avi vp8-400x300.webm
  rgb24-320x240.avi rgb32-320x240.avi yuy2-320x240.avi h264-sound-640x360.mp4 sound-only.wav undecodable.avi)
if [ "$#" -gt 0 ]; then names=("$@"); else names=("${default_set[@]}"); fi
frames=30
rate=15
mkdir -p "$out"

# encode NAME WIDTH HEIGHT ENCODER-ARGUMENTS...: the pattern at WIDTHxHEIGHT
# through ffmpeg with the given output arguments, into a temporary file first so
# that an interrupted run leaves no half-made file behind. Called with with_sound=1,
# the file also gets the tone as AAC sound, as long as the video.
encode() {
  local name="$1" width="$2" height="$3"
  shift 3
  local sound=(-an)
  if [ "${with_sound:-0}" = 1 ]; then sound=(-f lavfi -i "sine=frequency=440:duration=$((frames / rate))" -c:a aac); fi
  # The player's split: the left column is width/2 wide, the top row height/2 high.
  local left=$((width / 2)) top=$((height / 2))
  local right=$((width - left)) bottom=$((height - top))
  quadrant() { printf 'color=c=%s:s=%dx%d:r=%d:d=%d,format=rgb24[%s];' "$1" "$2" "$3" "$rate" "$((frames / rate))" "$4"; }
  local pattern
  pattern="$(quadrant 0xFF0000 "$left" "$top" r)$(quadrant 0x00FF00 "$right" "$top" g)"
  pattern+="$(quadrant 0x0000FF "$left" "$bottom" b)$(quadrant 0xFFFF00 "$right" "$bottom" y)"
  pattern+="[r][g]hstack[upper];[b][y]hstack[lower];[upper][lower]vstack"
  local part="$out/.${name}.part.${name##*.}"
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "$pattern" "${sound[@]}" "$@" "$part"
  mv -f "$part" "$out/$name"
}

make_one() {
  local name="$1"
  case "$name" in
    h264-640x360.mp4) encode "$name" 640 360 -c:v libx264 -pix_fmt yuv420p -preset veryfast ;;
    h264-1920x1080.mp4) encode "$name" 1920 1080 -c:v libx264 -pix_fmt yuv420p -preset veryfast ;;
    h264-854x480.mp4) encode "$name" 854 480 -c:v libx264 -pix_fmt yuv420p -preset veryfast ;;
    h264-sound-640x360.mp4) with_sound=1 encode "$name" 640 360 -c:v libx264 -pix_fmt yuv420p -preset veryfast ;;
    sound-only.wav)
      ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:duration=1" -c:a pcm_s16le \
        "$out/.$name.part.wav"
      mv -f "$out/.$name.part.wav" "$out/$name"
      ;;
    mpeg4-480x360.avi) encode "$name" 480 360 -c:v mpeg4 -vtag XVID -q:v 3 -pix_fmt yuv420p ;;
    mjpeg-320x240.avi) encode "$name" 320 240 -c:v mjpeg -q:v 3 -pix_fmt yuvj420p ;;
    vp8-400x300.webm) encode "$name" 400 300 -c:v libvpx -b:v 1M -pix_fmt yuv420p ;;
    rgb24-320x240.avi) encode "$name" 320 240 -c:v rawvideo -pix_fmt bgr24 ;;
    rgb32-320x240.avi) encode "$name" 320 240 -c:v rawvideo -pix_fmt bgra ;;
    yuy2-320x240.avi) encode "$name" 320 240 -c:v rawvideo -pix_fmt yuyv422 -vtag YUY2 ;;
    h264-*x*-*f.mp4)
      # ffmpeg converts the pattern with BT.601's matrix unless told otherwise, and tags nothing.
      local colour=()
      local size_and_count="${name#h264-}"
      if [[ "$size_and_count" == bt709-* ]]; then
        size_and_count="${size_and_count#bt709-}"
        colour=(-vf scale=out_color_matrix=bt709:out_range=tv -colorspace bt709 -color_primaries bt709
          -color_trc bt709 -color_range tv)
      fi
      size_and_count="${size_and_count%f.mp4}"
      local size="${size_and_count%-*}" count="${size_and_count##*-}"
      local width="${size%x*}" height="${size#*x}"
      if ! [[ "$width" =~ ^[0-9]+$ && "$height" =~ ^[0-9]+$ && "$count" =~ ^[0-9]+$ ]] ||
        ((width % 4 != 0 || count % rate != 0)); then
        echo "make_media.sh: not a size and frame count (WxH-Nf, W a multiple of 4, N of $rate): $name" >&2
        return 2
      fi
      local frames="$count"  # encode's frame count, for this file
      encode "$name" "$width" "$height" "${colour[@]}" -c:v libx264 -pix_fmt yuv420p -preset veryfast
      ;;
    undecodable.avi)
      local part="$out/.${name}.part"
      local line
      for line in $(seq 64); do
        printf 'Not a video: text under the name of a video file, line %02d of 64.\n' "$line"
      done >"$part"
      mv -f "$part" "$out/$name"
      ;;
    *)
      echo "make_media.sh: no such test file: $name" >&2
      return 2
      ;;
  esac
}

for name in "${names[@]}"; do
  [ -s "$out/$name" ] && continue
  make_one "$name"
done
