# ffmpeg's own decodes of a test file in the media folder $out, for the checker to
# compare the screen with. Sourced by make_media.sh and make_stills.sh.

# decoded NAME: NAME.yuv, the first frame's samples as ffmpeg decodes them (raw 4:2:0,
# in the file's own range: yuvj420p for a full-range file).
decoded() {
  local name="$1" format
  format="$(ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt -of csv=p=0 "$out/$name")"
  local raw=yuv420p
  [[ "$format" == yuvj* ]] && raw=yuvj420p
  ffmpeg -nostdin -hide_banner -loglevel error -y -i "$out/$name" -frames:v 1 -f rawvideo -pix_fmt "$raw" \
    "$out/.$name.part.yuv"
  mv -f "$out/.$name.part.yuv" "$out/$name.yuv"
}

# decoded_rgb NAME MATRIX RANGE: NAME.rgb.bmp, ffmpeg's own RGB decode of the first
# frame read as MATRIX (bt601, bt709) and RANGE (tv, pc).
decoded_rgb() {
  local name="$1" matrix="$2" range="$3"
  ffmpeg -nostdin -hide_banner -loglevel error -y -i "$out/$name" -frames:v 1 \
    -vf "scale=in_color_matrix=$matrix:in_range=$range:flags=accurate_rnd+full_chroma_int,format=bgr24" \
    "$out/.$name.part.bmp"
  mv -f "$out/.$name.part.bmp" "$out/$name.rgb.bmp"
}
