#!/bin/sh
# Makes the two camera streams of the demo recording into the folder given (the build runs it once): three
# minutes of H.264 at 1280x720 and 10 fps, a key frame every second, no B-frames, parameter sets on every key
# frame, about 25 KB a second each. Channel 1 is a test pattern with a running counter, channel 2 colour bars
# with a moving picture; both show the recorder's clock from the demo's first second on.
set -eu
out="$1"
mkdir -p "$out"
font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf
start=1709634030  # 2024-03-05 10:20:30, the demo's first recording
seconds=180
size=1280x720
rate=10

clock() {
  printf "drawtext=fontfile=%s:fontsize=40:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=8:x=32:y=h-84:" "$font"
  printf "text='%s  %%{pts\\\\:gmtime\\\\:%d\\\\:%%Y-%%m-%%d %%H\\\\\\\\\\\\:%%M\\\\\\\\\\\\:%%S}'" "$1" "$start"
}

encode() {
  ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "$1" -pix_fmt yuv420p -c:v libx264 -preset ultrafast \
    -bf 0 -g "$rate" -b:v 200k -maxrate 250k -bufsize 250k \
    -x264-params "keyint=$rate:min-keyint=$rate:scenecut=0:repeat-headers=1" -f h264 "$2.tmp"
  mv "$2.tmp" "$2"
}

encode "testsrc=size=$size:rate=$rate:duration=$seconds,$(clock CAM1)" "$out/channel1.h264" &
first=$!
encode "smptehdbars=size=$size:rate=$rate:duration=$seconds[bars];testsrc2=size=320x240:rate=$rate:duration=$seconds[inset];[bars][inset]overlay=x='mod(t*90,W-w)':y='(H-h)/2+120*sin(t/2)',$(clock CAM2)" \
  "$out/channel2.h264"
wait "$first"
