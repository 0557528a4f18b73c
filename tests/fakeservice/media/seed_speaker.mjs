#!/usr/bin/env node
// A seeded member on a hangout's stage: joins a room of the local media server through the LiveKit
// SDK (@livekit/rtc-node, the same native library as the program), publishes a microphone track
// and says a short sentence over and over, in real time.
//
//   node seed_speaker.mjs --url ws://127.0.0.1:PORT/rooms/ROOM --room ROOM --api-key KEY
//        [--identity theo_w] [--name "Theo Whitfield"] [--text "..."]
//   The API secret comes from SONVELA_MEDIA_API_SECRET or --api-secret-file PATH, as for the
//   server. Prints "seed-speaker joined ROOM as IDENTITY" once it publishes. When the connection
//   drops it joins again; when the room is ended, the speaker removed or its identity joins
//   elsewhere, or on SIGTERM/SIGINT, it leaves and exits 0.
import fs from 'node:fs';
import { loadRtcNode } from './deps.mjs';
import { parseWav, resample, speak } from './clip.mjs';
import { joinToken } from './token.mjs';

const RATE = 48000;
const FRAME = 480; // 10 ms
const PAUSE_S = 1.5;
const DEFAULT_TEXT = 'Welcome to the book club. This week we read the first three chapters. Who would like to start?';

function parseArgs(argv) {
  const out = { identity: 'theo_w', name: 'Theo Whitfield', text: DEFAULT_TEXT };
  const keys = { '--url': 'url', '--room': 'room', '--api-key': 'apiKey', '--api-secret-file': 'secretFile', '--identity': 'identity', '--name': 'name', '--text': 'text' };
  for (let i = 0; i < argv.length; i++) {
    const key = keys[argv[i]];
    if (!key || i + 1 >= argv.length) throw new Error(`unknown or incomplete argument ${argv[i]}`);
    out[key] = argv[++i];
  }
  for (const k of ['url', 'room', 'apiKey']) if (!out[k]) throw new Error(`--${k.replace('apiKey', 'api-key')} is required`);
  return out;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function main() {
  let args;
  try {
    args = parseArgs(process.argv.slice(2));
  } catch (err) {
    process.stderr.write(`seed-speaker: ${err.message}\n`);
    process.exit(2);
  }
  let secret = process.env.SONVELA_MEDIA_API_SECRET;
  if (args.secretFile) secret = fs.readFileSync(args.secretFile, 'utf8').split('\n')[0].trim();
  if (!secret) {
    process.stderr.write('seed-speaker: no API secret (SONVELA_MEDIA_API_SECRET or --api-secret-file)\n');
    process.exit(2);
  }
  const log = (line) => process.stderr.write(`seed-speaker: ${line}\n`);

  const wav = parseWav(await speak(args.text));
  const voice = resample(wav.samples, wav.rate, RATE);
  const loop = new Int16Array(voice.length + Math.round(PAUSE_S * RATE));
  loop.set(voice);

  const lk = loadRtcNode();
  const { Room, RoomEvent, AudioSource, AudioFrame, LocalAudioTrack, TrackPublishOptions, TrackSource, DisconnectReason } = lk;
  const final = new Set([DisconnectReason.ROOM_DELETED, DisconnectReason.PARTICIPANT_REMOVED, DisconnectReason.DUPLICATE_IDENTITY]);

  let stopping = false;
  let room;
  const stop = async (code) => {
    if (stopping) return;
    stopping = true;
    try {
      await room?.disconnect();
      await lk.dispose();
    } finally {
      process.exit(code);
    }
  };
  process.on('SIGTERM', () => stop(0));
  process.on('SIGINT', () => stop(0));

  while (!stopping) {
    room = new Room();
    const ended = new Promise((resolve) => room.once(RoomEvent.Disconnected, resolve));
    const token = joinToken(args.apiKey, secret, { identity: args.identity, name: args.name, room: args.room });
    try {
      await room.connect(args.url, token, { autoSubscribe: false, dynacast: false });
    } catch (err) {
      log(`could not join: ${err.message}`);
      await sleep(2000);
      continue;
    }
    const source = new AudioSource(RATE, 1);
    const track = LocalAudioTrack.createAudioTrack('microphone', source);
    await room.localParticipant.publishTrack(track, new TrackPublishOptions({ source: TrackSource.SOURCE_MICROPHONE }));
    process.stdout.write(`seed-speaker joined ${args.room} as ${args.identity}\n`);

    let gone;
    ended.then((reason) => {
      gone = reason;
    });
    // Frames go out on a clock, so a slow moment is caught up instead of drifting.
    const start = performance.now();
    for (let n = 0; gone === undefined && !stopping; n++) {
      const at = (n * FRAME) % loop.length;
      const frame = new Int16Array(FRAME);
      for (let i = 0; i < FRAME; i++) frame[i] = loop[(at + i) % loop.length];
      await source.captureFrame(new AudioFrame(frame, RATE, 1, FRAME));
      const ahead = start + ((n + 1) * FRAME * 1000) / RATE - performance.now();
      if (ahead > 0) await sleep(ahead);
    }
    await source.close?.();
    if (stopping) break;
    log(`left the room (${DisconnectReason[gone] ?? gone})`);
    if (final.has(gone)) await stop(0);
    await sleep(2000);
  }
}

main().catch((err) => {
  process.stderr.write(`seed-speaker: ${err?.stack ?? err}\n`);
  process.exit(1);
});
