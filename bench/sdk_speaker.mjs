#!/usr/bin/env node
// The official SDK as a speaking member, for hangout_media_bench to set beside the program's
// speaker: joins a room of the local media server through @livekit/rtc-node, publishes a
// microphone track fed in real time (10 ms frames on a clock, as seed_speaker.mjs does) and, once
// it has published, plays TONES bursts of a 1 kHz tone, each 500 ms long and 1.5 s apart. On stdout:
// "joined" once it publishes, then "tone NS" as each burst's first frame is handed to the SDK,
// stamped with the steady clock (CLOCK_MONOTONIC, as the program's members stamp), and "done".
//
//   node sdk_speaker.mjs --url ws://127.0.0.1:PORT/rooms/ROOM --room ROOM --api-key KEY [--tones 10]
//   The API secret comes from SONVELA_MEDIA_API_SECRET. Leaves and exits 0 on SIGTERM.
import { loadRtcNode } from '../tests/fakeservice/media/deps.mjs';
import { joinToken } from '../tests/fakeservice/media/token.mjs';
import { leaveOnSignal, memberArgs } from './sdk_member.mjs';

const RATE = 48000;
const FRAME = 480;
const ON_FRAMES = 50; // 500 ms
const PERIOD_FRAMES = 200; // 2 s from one onset to the next

const args = memberArgs('sdk-speaker', { '--tones': 'tones' }, { tones: 10 });
const say = (line) => process.stdout.write(`${line}\n`);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const lk = loadRtcNode();
const { Room, AudioSource, AudioFrame, LocalAudioTrack, TrackPublishOptions, TrackSource } = lk;
const room = new Room();
leaveOnSignal(room, lk);

const token = joinToken(args.apiKey, args.secret, { identity: 'bench_sdk_speaker', name: 'SDK speaker', room: args.room });
await room.connect(args.url, token, { autoSubscribe: false, dynacast: false });
const source = new AudioSource(RATE, 1);
const track = LocalAudioTrack.createAudioTrack('microphone', source);
await room.localParticipant.publishTrack(track, new TrackPublishOptions({ source: TrackSource.SOURCE_MICROPHONE }));
say('joined');
// Two seconds of silence first, so the listeners hear the track before the first burst.
const lead = 200;
const total = lead + Number(args.tones) * PERIOD_FRAMES;
const start = performance.now();
let phase = 0;
for (let n = 0; n < total; n++) {
  const inPeriod = n >= lead ? (n - lead) % PERIOD_FRAMES : -1;
  const on = inPeriod >= 0 && inPeriod < ON_FRAMES;
  const frame = new Int16Array(FRAME);
  if (on)
    for (let i = 0; i < FRAME; i++, phase++) frame[i] = Math.round(16000 * Math.sin((2 * Math.PI * 1000 * phase) / RATE));
  if (inPeriod === 0) say(`tone ${process.hrtime.bigint()}`);
  await source.captureFrame(new AudioFrame(frame, RATE, 1, FRAME));
  const ahead = start + ((n + 1) * FRAME * 1000) / RATE - performance.now();
  if (ahead > 0) await sleep(ahead);
}
say('done');
await stop();
