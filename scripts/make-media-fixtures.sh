#!/bin/sh
# Makes the small media fixtures that the synthetic cards are built from: generated test patterns and tones only.
# Video: 3 s at 10 fps, 160x96, a key frame every second, no B-frames, parameter sets repeated on every key frame.
# Sound: 1 s of a 440 Hz sine, 8 kHz mono (the card writer loops it); 3.2 s of it in AAC.
set -eu
out="$(cd "$(dirname "$0")/.." && pwd)/tests/fixtures/media"
mkdir -p "$out"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

video="testsrc=size=160x96:rate=10:duration=3"
ff -f lavfi -i "$video" -pix_fmt yuv420p -c:v libx264 -profile:v main -bf 0 -g 10 -crf 34 \
   -x264-params "keyint=10:min-keyint=10:scenecut=0:repeat-headers=1" -f h264 "$out/video.h264"
ff -f lavfi -i "$video" -pix_fmt yuv420p -c:v libx265 -bf 0 -g 10 -crf 34 \
   -x265-params "keyint=10:min-keyint=10:scenecut=0:bframes=0:open-gop=0:repeat-headers=1:log-level=error" \
   -f hevc "$out/video.hevc"

tone="sine=frequency=440:sample_rate=8000:duration=1"
ff -f lavfi -i "$tone" -ac 1 -ar 8000 -c:a pcm_mulaw -f mulaw "$out/sound.ulaw"
ff -f lavfi -i "$tone" -ac 1 -ar 8000 -c:a pcm_alaw -f alaw "$out/sound.alaw"
ff -f lavfi -i "$tone" -ac 1 -ar 8000 -c:a pcm_s16le -f s16le "$out/sound.pcm"
# AAC starts with the encoder's priming and ends padded, which the card writer's loop would play as a gap: the
# fixture is 25 frames (3.2 s, 1408 whole periods of the tone) from the steady middle of a longer encoding, so that
# the frames follow on from each other round the loop as within it.
ff -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=4" -ac 1 -ar 8000 -c:a aac -b:a 24k -f adts "$out/long.aac"
ff -i "$out/long.aac" -ss 0.512 -frames:a 25 -c copy -f adts "$out/sound.aac"
rm "$out/long.aac"
