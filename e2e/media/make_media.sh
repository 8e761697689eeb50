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
#   h264-bt709-1920x1080.mp4  H.264 (x264, 4:2:0), MP4,    1920x1080, 30 frames
#   mpeg4-480x360.avi   MPEG-4 Visual (XVID), AVI,         480x360,   30 frames
#   mjpeg-320x240.avi   Motion JPEG (MJPG, 4:2:0), AVI,    320x240,   30 frames
#   vp8-400x300.webm    VP8, WebM,                         400x300,   30 frames
#   rgb24-320x240.avi   uncompressed 24-bit RGB, AVI,      320x240,   30 frames
#   rgb32-320x240.avi   uncompressed 32-bit RGB, AVI,      320x240,   30 frames
#   yuy2-320x240.avi    uncompressed YUY2 (4:2:2), AVI,    320x240,   30 frames
#   h264-sound-640x360.mp4  H.264 as above with 2 s of AAC sound (a 440 Hz tone), MP4, 640x360, 30 frames
#   sound-only.wav      no video: 1 s of 16-bit PCM sound (a 440 Hz tone)
#   undecodable.avi     not a video: 64 lines of text (4 KiB) under a video file's name
#   patches-h264-bt601-640x360.mp4   flat patches of known sRGB values (below), H.264, 15 frames
#   patches-h264-bt709-1280x720.mp4  the same at 1280x720
#   patches-mjpeg-640x360.avi        the same as Motion JPEG (full range, 4:2:0), AVI
# The YUV files follow the convention that a player assumes of a file that says
# nothing: HD (wider than 1024 or taller than 576) encoded with BT.709, SD with BT.601,
# limited range except Motion JPEG (full range, as JPEG is), each tagged so. Beside each
# YUV file NAME: NAME.yuv, its first frame as ffmpeg's decoder hands it over (raw 4:2:0,
# the file's own samples and range; a 4:2:2 file's chroma halved down), which the
# checker converts itself; beside each patch file NAME.rgb.bmp, ffmpeg's own RGB decode
# of its first frame with the file's matrix and range.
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
default_set=(h264-640x360.mp4 h264-bt709-1920x1080.mp4 mpeg4-480x360.avi mjpeg-320x240.avi vp8-400x300.webm
  rgb24-320x240.avi rgb32-320x240.avi yuy2-320x240.avi h264-sound-640x360.mp4 sound-only.wav undecodable.avi
  patches-h264-bt601-640x360.mp4 patches-h264-bt709-1280x720.mp4 patches-mjpeg-640x360.avi)
if [ "$#" -gt 0 ]; then names=("$@"); else names=("${default_set[@]}"); fi
frames=30
rate=15
mkdir -p "$out"
source "$(dirname "${BASH_SOURCE[0]}")/decodes.sh"

# colour_arguments WIDTH HEIGHT limited|full: ffmpeg's output arguments that encode a
# YUV file in the convention above and tag it so.
colour_arguments() {
  local width="$1" height="$2" range="$3" matrix=bt601 tag=smpte170m
  if ((width > 1024 || height > 576)); then matrix=bt709 tag=bt709; fi
  local scale_range=tv tag_range=tv
  [ "$range" = full ] && scale_range=pc tag_range=pc
  printf '%s\n' -vf "scale=out_color_matrix=$matrix:out_range=$scale_range:flags=accurate_rnd" -colorspace "$tag" \
    -color_primaries "$tag" -color_trc "$tag" -color_range "$tag_range"
}

# patches NAME WIDTH HEIGHT ENCODER-ARGUMENTS...: 15 frames of eight flat patches in
# two rows of four, each a quarter of the width and half the height: black, white,
# green, magenta; blue, red, mid grey, orange (C08040).
patches() {
  local name="$1" width="$2" height="$3"
  shift 3
  local w=$((width / 4)) h=$((height / 2)) graph="" i=0 colour
  for colour in 000000 FFFFFF 00FF00 FF00FF 0000FF FF0000 808080 C08040; do
    graph+="$(printf 'color=c=0x%s:s=%dx%d:r=15:d=1,format=rgb24[p%d];' "$colour" "$w" "$h" "$i")"
    i=$((i + 1))
  done
  graph+="[p0][p1][p2][p3]hstack=inputs=4[top];[p4][p5][p6][p7]hstack=inputs=4[bottom];[top][bottom]vstack"
  local part="$out/.${name}.part.${name##*.}"
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "$graph" -frames:v 15 "$@" "$part"
  mv -f "$part" "$out/$name"
}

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
  local -a sd hd sd_full
  mapfile -t sd < <(colour_arguments 640 360 limited)
  mapfile -t hd < <(colour_arguments 1280 720 limited)
  mapfile -t sd_full < <(colour_arguments 640 360 full)
  case "$name" in
    h264-640x360.mp4) encode "$name" 640 360 "${sd[@]}" -c:v libx264 -pix_fmt yuv420p -preset veryfast ;;
    h264-bt709-1920x1080.mp4) encode "$name" 1920 1080 "${hd[@]}" -c:v libx264 -pix_fmt yuv420p -preset veryfast ;;
    h264-854x480.mp4) encode "$name" 854 480 "${sd[@]}" -c:v libx264 -pix_fmt yuv420p -preset veryfast ;;
    h264-sound-640x360.mp4)
      with_sound=1 encode "$name" 640 360 "${sd[@]}" -c:v libx264 -pix_fmt yuv420p -preset veryfast
      ;;
    patches-h264-bt601-640x360.mp4)
      patches "$name" 640 360 "${sd[@]}" -c:v libx264 -pix_fmt yuv420p -preset veryfast
      decoded_rgb "$name" bt601 tv
      ;;
    patches-h264-bt709-1280x720.mp4)
      patches "$name" 1280 720 "${hd[@]}" -c:v libx264 -pix_fmt yuv420p -preset veryfast
      decoded_rgb "$name" bt709 tv
      ;;
    patches-mjpeg-640x360.avi)
      patches "$name" 640 360 "${sd_full[@]}" -c:v mjpeg -q:v 3 -pix_fmt yuvj420p
      decoded_rgb "$name" bt601 pc
      ;;
    sound-only.wav)
      ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:duration=1" -c:a pcm_s16le \
        "$out/.$name.part.wav"
      mv -f "$out/.$name.part.wav" "$out/$name"
      ;;
    mpeg4-480x360.avi) encode "$name" 480 360 "${sd[@]}" -c:v mpeg4 -vtag XVID -q:v 3 -pix_fmt yuv420p ;;
    mjpeg-320x240.avi) encode "$name" 320 240 "${sd_full[@]}" -c:v mjpeg -q:v 3 -pix_fmt yuvj420p ;;
    vp8-400x300.webm) encode "$name" 400 300 "${sd[@]}" -c:v libvpx -b:v 1M -pix_fmt yuv420p ;;
    rgb24-320x240.avi) encode "$name" 320 240 -c:v rawvideo -pix_fmt bgr24 ;;
    rgb32-320x240.avi) encode "$name" 320 240 -c:v rawvideo -pix_fmt bgra ;;
    yuy2-320x240.avi) encode "$name" 320 240 "${sd[@]}" -c:v rawvideo -pix_fmt yuyv422 -vtag YUY2 ;;
    h264-*x*-*f.mp4)
      # The bench's files are named bt709: HD sizes are encoded and tagged so whatever the name.
      local size_and_count="${name#h264-}"
      size_and_count="${size_and_count#bt709-}"
      size_and_count="${size_and_count%f.mp4}"
      local size="${size_and_count%-*}" count="${size_and_count##*-}"
      local width="${size%x*}" height="${size#*x}"
      if ! [[ "$width" =~ ^[0-9]+$ && "$height" =~ ^[0-9]+$ && "$count" =~ ^[0-9]+$ ]] ||
        ((width % 4 != 0 || count % rate != 0)); then
        echo "make_media.sh: not a size and frame count (WxH-Nf, W a multiple of 4, N of $rate): $name" >&2
        return 2
      fi
      local frames="$count"  # encode's frame count, for this file
      local -a colours
      mapfile -t colours < <(colour_arguments "$width" "$height" limited)
      encode "$name" "$width" "$height" "${colours[@]}" -c:v libx264 -pix_fmt yuv420p -preset veryfast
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

# Whether NAME holds YUV video (its raw decode is made beside it).
is_yuv_video() {
  case "$1" in
    rgb*.avi | sound-only.wav | undecodable.avi) return 1 ;;
  esac
}

for name in "${names[@]}"; do
  [ -s "$out/$name" ] || make_one "$name"
  if is_yuv_video "$name" && [ ! -s "$out/$name.yuv" ]; then decoded "$name"; fi
done
