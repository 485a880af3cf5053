#!/usr/bin/python3
"""Writes the alert chime: a short two-tone sound with a soft decay."""
import math
import struct
import sys
import wave

RATE = 22050
SECONDS = 0.45
TONES = (880.0, 1318.5)


def main(path):
    frames = bytearray()
    count = int(RATE * SECONDS)
    for i in range(count):
        t = i / RATE
        tone = TONES[0] if t < SECONDS / 3 else TONES[1]
        envelope = math.exp(-5.0 * t) * min(1.0, i / 200.0)
        sample = int(12000 * envelope * math.sin(2 * math.pi * tone * t))
        frames += struct.pack('<h', sample)
    with wave.open(path, 'wb') as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(frames))


if __name__ == '__main__':
    main(sys.argv[1])
