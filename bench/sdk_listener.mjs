#!/usr/bin/env node
// The official SDK as a listening member, for hangout_media_bench to set beside the program: joins a
// room of the local media server through @livekit/rtc-node, reads every remote audio track as a
// stream of 48 kHz two-channel frames (what the program asks the library for) and looks at each
// frame as it arrives. On stdout: "joined", "tracks N" whenever the number of streams changes, and
// "onset NS" for every frame whose 1 kHz level rises to DB or more after at least 200 ms below
// DB - 20, stamped with the steady clock (CLOCK_MONOTONIC, as the program's members stamp); and
// "dip NS DB" for every short drop of a steady tone in a stream, by bench/tone_dips.h's rule (5 ms
// windows 6 dB or more under the tone once it held for half a second); and about every second
// "frames IDENTITY NS TOTAL UNPLAYED", the frames each speaker's stream has handed over so far and,
// with --play, how many of them found its playback stream too full to take them.
// With --play SINK it is a desktop member as well: each stream is also played on SINK of the
// sound server named by PULSE_SERVER (and PULSE_COOKIE, PULSE_CLIENTCONFIG), through a pacat of its
// own holding about 40 ms, each frame written to it as it arrives. With --publish SOURCE it is on
// the stage too: it publishes a microphone track fed from SOURCE of that server, captured by a pacat
// holding about 40 ms, in 10 ms frames as they come, and says "published". SIGUSR1 mutes it (the
// capture ends and nothing more is fed; the track stays published, as this SDK has no mute of its
// own), SIGUSR2 opens it again; each says "muted" or "open".
//
//   node sdk_listener.mjs --url ws://127.0.0.1:PORT/rooms/ROOM --room ROOM --api-key KEY [--db -40]
//        [--play SINK] [--publish SOURCE]
//   The API secret comes from SONVELA_MEDIA_API_SECRET. Leaves and exits 0 on SIGTERM.
import { spawn } from 'node:child_process';
import { loadRtcNode } from '../tests/fakeservice/media/deps.mjs';
import { joinToken } from '../tests/fakeservice/media/token.mjs';
import { leaveOnSignal, memberArgs } from './sdk_member.mjs';

const RATE = 48000;
const CHANNELS = 2;

const args = memberArgs('sdk-listener', { '--db': 'db', '--play': 'play', '--publish': 'publish' }, { db: -40 });
const onsetDb = Number(args.db);
const say = (line) => process.stdout.write(`${line}\n`);

// The 1 kHz level of the left channel of `frames` interleaved frames from `first`, in dB of full scale.
function toneDb(data, frames, first = 0) {
  const coeff = 2 * Math.cos((2 * Math.PI * 1000) / RATE);
  let s1 = 0;
  let s2 = 0;
  for (let i = first; i < first + frames; i++) {
    const s0 = data[i * CHANNELS] / 32768 + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const amplitude = (2 * Math.sqrt(Math.max(s1 * s1 + s2 * s2 - coeff * s1 * s2, 0))) / frames;
  return 20 * Math.log10(Math.max(amplitude, 1e-8));
}

// bench/tone_dips.h, the same rule.
class ToneDips {
  constructor() {
    this.seeded = false;
    this.steady = false;
    this.inDip = false;
    this.steadyRun = 0;
    this.level = 0;
  }

  feed(db) {
    if (!this.seeded) {
      if (db >= -40) {
        this.seeded = true;
        this.level = db;
      }
      return false;
    }
    if (Math.abs(db - this.level) <= 3) {
      this.level += (db - this.level) * 0.05;
      this.inDip = false;
      if (this.steadyRun < 100) this.steadyRun++;
      else this.steady = true;
      return false;
    }
    if (!this.steady) {
      this.steadyRun = 0;
      this.level = db;
      return false;
    }
    if (db > this.level) {
      this.inDip = false;
      return false;
    }
    if (db > this.level - 6 || this.inDip) return false;
    this.inDip = true;
    return true;
  }
}

const DIP_WINDOW = 240; // 5 ms

// One stream's playback on the sound server, as a desktop member plays what it hears.
class Playback {
  constructor(sink) {
    this.unplayed = 0;
    this.child = spawn(
      'pacat',
      ['--playback', '--raw', '--format=s16le', `--rate=${RATE}`, `--channels=${CHANNELS}`, '--latency-msec=40', `--device=${sink}`],
      { stdio: ['pipe', 'ignore', 'inherit'] },
    );
    this.child.on('error', () => {});
    this.child.stdin.on('error', () => {});
  }

  // Never waits on the device: the write goes into the pipe at once or, when the pipe is full, waits
  // in the stream's queue; a frame that finds the queue not yet empty is not played, only counted.
  write(frame) {
    if (this.child.stdin.writableLength > 0) {
      this.unplayed++;
      return;
    }
    const bytes = frame.data;
    this.child.stdin.write(Buffer.from(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength)));
  }

  close() {
    this.child.stdin.end();
  }
}

const MIC_FRAME = 480; // 10 ms, mono

// The microphone: a source of the sound server as a desktop member captures it, fed to the SDK.
class Microphone {
  constructor(device, source) {
    this.device = device;
    this.source = source;
    this.child = null;
    this.pending = Buffer.alloc(0);
    this.fed = Promise.resolve();
  }

  open() {
    if (this.child) return;
    this.child = spawn(
      'pacat',
      ['--record', '--raw', '--format=s16le', `--rate=${RATE}`, '--channels=1', '--latency-msec=40', `--device=${this.device}`],
      { stdio: ['ignore', 'pipe', 'inherit'] },
    );
    this.child.on('error', () => {});
    this.child.stdout.on('data', (chunk) => this.take(chunk));
  }

  close() {
    this.child?.kill();
    this.child = null;
    this.pending = Buffer.alloc(0);
  }

  take(chunk) {
    this.pending = this.pending.length ? Buffer.concat([this.pending, chunk]) : chunk;
    const bytes = MIC_FRAME * 2;
    let used = 0;
    for (; used + bytes <= this.pending.length; used += bytes) {
      const samples = new Int16Array(MIC_FRAME);
      Buffer.from(samples.buffer).set(this.pending.subarray(used, used + bytes));
      const frame = new lk.AudioFrame(samples, RATE, 1, MIC_FRAME);
      // In order, one after another, as the SDK takes them.
      this.fed = this.fed.then(() => this.source.captureFrame(frame)).catch(() => {});
    }
    this.pending = this.pending.subarray(used);
  }
}

const lk = loadRtcNode();
const { Room, RoomEvent, AudioStream, TrackKind } = lk;
const room = new Room();
let streams = 0;

async function listen(track, who) {
  const stream = new AudioStream(track, { sampleRate: RATE, numChannels: CHANNELS });
  say(`tracks ${++streams}`);
  let quietSince = null;
  const dips = new ToneDips();
  let frames = 0;
  let counted = 0n;
  const playback = args.play ? new Playback(args.play) : null;
  try {
    for await (const frame of stream) {
      const now = process.hrtime.bigint();
      playback?.write(frame);
      // How many frames the library hands over against the steady clock: its playout clock.
      frames += frame.samplesPerChannel;
      if (now - counted >= 1_000_000_000n) {
        say(`frames ${who} ${now} ${frames} ${playback?.unplayed ?? 0}`);
        counted = now;
      }
      for (let first = 0; first + DIP_WINDOW <= frame.samplesPerChannel; first += DIP_WINDOW) {
        const windowDb = toneDb(frame.data, DIP_WINDOW, first);
        if (dips.feed(windowDb)) say(`dip ${now} ${windowDb.toFixed(1)}`);
      }
      const db = toneDb(frame.data, frame.samplesPerChannel);
      if (db < onsetDb - 20) {
        quietSince ??= now;
      } else if (db >= onsetDb && quietSince !== null && now - quietSince >= 200_000_000n) {
        say(`onset ${now}`);
        quietSince = null;
      } else if (db >= onsetDb) {
        quietSince = null;
      }
    }
  } catch {
    // the track went away
  }
  playback?.close();
  say(`tracks ${--streams}`);
}

room.on(RoomEvent.TrackSubscribed, (track, publication, participant) => {
  if (track.kind === TrackKind.KIND_AUDIO) listen(track, participant.identity);
});

leaveOnSignal(room, lk);

const token = joinToken(args.apiKey, args.secret, { identity: 'bench_sdk_listener', name: 'SDK listener', room: args.room });
await room.connect(args.url, token, { autoSubscribe: true, dynacast: false });
say('joined');
if (args.publish) {
  const source = new lk.AudioSource(RATE, 1);
  const track = lk.LocalAudioTrack.createAudioTrack('microphone', source);
  await room.localParticipant.publishTrack(track, new lk.TrackPublishOptions({ source: lk.TrackSource.SOURCE_MICROPHONE }));
  const microphone = new Microphone(args.publish, source);
  microphone.open();
  process.on('SIGUSR1', () => {
    microphone.close();
    say('muted');
  });
  process.on('SIGUSR2', () => {
    microphone.open();
    say('open');
  });
  say('published');
}
