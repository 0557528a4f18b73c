// The seeded speaker's voice: a sentence spoken by espeak-ng into a WAV file, read back as 16-bit
// mono and brought to 48 kHz.
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
const MAX_WAV_BYTES = 16 << 20;

/** Speaks `text` with espeak-ng; resolves to the WAV file's bytes. */
export async function speak(text, { voice = 'en', wordsPerMinute = 150 } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sonvela-seed-'));
  const file = path.join(dir, 'clip.wav');
  try {
    // The text goes on stdin so that nothing in it is read as an option.
    const child = run('espeak-ng', ['-v', voice, '-s', String(wordsPerMinute), '-w', file, '--stdin'], { timeout: 20000 });
    child.child.stdin.end(text);
    await child;
    return fs.readFileSync(file);
  } catch (err) {
    if (err.code === 'ENOENT') throw new Error('espeak-ng is not installed (Debian package espeak-ng)');
    throw err;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

/** Reads a PCM WAV (16-bit, any rate, any channels); returns { rate, samples: Int16Array mono }. */
export function parseWav(buf) {
  if (buf.length < 12 || buf.length > MAX_WAV_BYTES) throw new Error('not a WAV file of a usable size');
  if (buf.toString('ascii', 0, 4) !== 'RIFF' || buf.toString('ascii', 8, 12) !== 'WAVE') throw new Error('not a WAV file');
  let fmt;
  let data;
  for (let at = 12; at + 8 <= buf.length; ) {
    const id = buf.toString('ascii', at, at + 4);
    let size = buf.readUInt32LE(at + 4);
    const start = at + 8;
    // A WAV written to a pipe declares more than it holds; the rest of the file is the chunk.
    if (size > buf.length - start) size = buf.length - start;
    if (id === 'fmt ' && size >= 16) {
      fmt = { format: buf.readUInt16LE(start), channels: buf.readUInt16LE(start + 2), rate: buf.readUInt32LE(start + 4), bits: buf.readUInt16LE(start + 14) };
    } else if (id === 'data') {
      data = buf.subarray(start, start + size);
    }
    at = start + size + (size & 1);
  }
  if (!fmt || !data) throw new Error('WAV file without format or data');
  if (fmt.format !== 1 || fmt.bits !== 16 || fmt.channels < 1 || fmt.channels > 8 || fmt.rate < 1000 || fmt.rate > 384000) {
    throw new Error('WAV file is not 16-bit PCM');
  }
  const frames = Math.floor(data.length / (2 * fmt.channels));
  const samples = new Int16Array(frames);
  for (let i = 0; i < frames; i++) {
    let sum = 0;
    for (let c = 0; c < fmt.channels; c++) sum += data.readInt16LE((i * fmt.channels + c) * 2);
    samples[i] = Math.round(sum / fmt.channels);
  }
  return { rate: fmt.rate, samples };
}

/** Linear-interpolation resampling of mono 16-bit samples. */
export function resample(samples, from, to) {
  if (from === to) return Int16Array.from(samples);
  const n = Math.floor((samples.length * to) / from);
  const out = new Int16Array(n);
  const step = from / to;
  for (let i = 0; i < n; i++) {
    const x = i * step;
    const j = Math.floor(x);
    const f = x - j;
    const a = samples[j] ?? 0;
    const b = samples[j + 1] ?? a;
    out[i] = Math.round(a + (b - a) * f);
  }
  return out;
}
