#!/usr/bin/env bash
# Makes the audio fixtures in this folder. Needs sox and ffmpeg (with libmp3lame, libvorbis and
# libopus), which are fixture-making tools only: the tests read the committed files.
#   apt-get install sox ffmpeg
set -euo pipefail
cd "$(dirname "$0")"
# 0.3 s of 44.1 kHz 16-bit stereo: 440 Hz left, 660 Hz right, at half scale; no dither.
sox -D -n -r 44100 -c 2 -b 16 tone.wav synth 0.3 sine 440 sine 660 vol 0.5
sox tone.wav tone.aiff
ffmpeg -loglevel error -y -i tone.wav -c:a flac tone.flac
ffmpeg -loglevel error -y -i tone.wav -c:a libvorbis -q:a 3 tone.ogg
# ffmpeg writes the LAME header with encoder delay and padding: decoders give the exact length.
ffmpeg -loglevel error -y -i tone.wav -c:a libmp3lame -b:a 128k tone.mp3
ffmpeg -loglevel error -y -i tone.wav -c:a libopus -b:a 64k tone.opus
printf 'Ogg' > three_bytes.bin
# The Ogg with its bytes from 3000 to 3399 zeroed: page checksums no longer match.
cp tone.ogg corrupt.ogg
dd if=/dev/zero of=corrupt.ogg bs=1 seek=3000 count=400 conv=notrunc status=none
